#pragma once
// Starting a new instance of the program for the restart: the same
// executable and command line, in the working directory the process started
// in, with the same environment, and no handles or descriptors inherited but
// the standard ones on POSIX.
//
// POSIX (restart_posix.cpp): posix_spawn; the command line and the
// environment carry every show request X11 and Qt know. Windows
// (restart_win.cpp): CreateProcessW with this process's own command line
// (GetCommandLineW), the same show request (STARTUPINFO.wShowWindow as this
// process got it), no inherited handles.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel::crash {

class RestartPlan final {
public:
  // Copies the command line and takes the present working directory; call
  // at start-up, before anything changes either.
  RestartPlan(std::string executable, int argc, char** argv);
  ~RestartPlan();
  RestartPlan(const RestartPlan&) = delete;
  RestartPlan& operator=(const RestartPlan&) = delete;

  // The environment variable that carries the report's text to the new
  // instance, which puts it on the clipboard (TakeClipboardHandOver).
  static constexpr const char* kClipboardVariable = "QUORVEL_RESTART_CLIPBOARD";
  // The most of the text handed over (a variable's size is limited).
  static constexpr std::size_t kMaxClipboardHandOver = 96 * 1024;

  // Starts the new instance; returns its process id, or -1 (the reason in
  // platform::LastErrorText()). `clipboard`: text for the new instance to put
  // on the clipboard at its start, because the clipboard's text on X11 lives
  // in the process that put it there, which is about to end (POSIX; on
  // Windows the system keeps the clipboard's data and nothing is handed over).
  int Spawn(std::string_view clipboard = {}) const;

  // In the new instance, before anything starts another process: the text
  // the old one handed over (empty when none), taken out of the environment.
  static std::string TakeClipboardHandOver();

private:
  // What the system needs to start the program again; one per system.
  struct Start;
  std::unique_ptr<Start> start_;
};

}  // namespace quorvel::crash
