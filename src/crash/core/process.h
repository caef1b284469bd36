#pragma once
// The process as a report sees it, defined once per system
// (process_posix.cpp, process_win.cpp; CMake picks one).

#include <chrono>
#include <string>

namespace quorvel::crash::platform {

// The running executable's full path; empty when the system will not say.
std::string ExecutablePath();
// The command line as the report shows it, in UTF-8. POSIX: argv joined,
// arguments with blanks, quotes or backslashes quoted (JoinCommandLine).
// Windows: the line the process was started with (GetCommandLineW), as
// typed; argv, which the C run time makes from the ANSI code page's copy,
// is not used.
std::string CommandLine(int argc, char** argv);
// The text of the last failed call of this thread (errno, GetLastError()).
std::string LastErrorText();
// Ends the process at once with `code`: no exit handlers, no destructors of
// statics (other threads may hold their locks).
[[noreturn]] void EndProcess(int code) noexcept;
// The calling thread's name (empty when it has none) and the system's id.
std::string ThreadName();
unsigned long long ThreadId() noexcept;
// Local time with milliseconds and the offset to UTC:
// "2026-12-20 21:05:09.042 (UTC+0100)".
std::string LocalTimeText(std::chrono::system_clock::time_point when);

}  // namespace quorvel::crash::platform
