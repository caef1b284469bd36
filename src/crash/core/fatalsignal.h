#pragma once
// The fatal signal path: on SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT a
// short report (signal, code, fault address, thread, time, raw stack with
// the executable's load address for symbolising later) is added to the
// crash log under its lock, in the same format and with the same pruning as
// any report, by async-signal-safe calls only: the folder's descriptor, the
// file names and the buffers are prepared by Install, nothing is allocated
// and no Qt is touched in the handler. Then the signal takes its default
// action, so the process dies as it would have.
//
// The handler runs on an alternate stack (prepared for the installing
// thread, so a stack overflow of the GUI thread is reported too).
//
// That is the POSIX path (fatalsignal_posix.cpp). On Windows
// (fatalsignal_win.cpp) an unhandled exception filter and a SIGABRT handler
// add the short report at the log's end with system calls alone, under the
// writers' lock where it can be had; the filter then hands the exception on
// to Windows Error Reporting, without its dialog, which ends the process
// with the exception's code. Installed whatever the log's folder.

#include <string>

namespace quorvel::crash {

class FatalSignals final {
public:
  // log_path: the crash log; application: one line naming the program.
  static void Install(const std::string& log_path, const std::string& application);
  static void Remove();
};

}  // namespace quorvel::crash
