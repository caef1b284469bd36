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
//
// The handshake: Spawn waits until the new instance says it runs (it calls
// ReportReady once its main window is shown), until it ends, or until
// kReadyTimeout; a new instance that has not come up by then is ended, so
// that the old one can go on as the only one. POSIX: an abstract Unix
// socket the new instance connects to; Windows: a named event it sets.
// The name goes over in the environment variable kReadyVariable; nothing
// is inherited for it.

#include <chrono>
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

  static constexpr const char* kReadyVariable = "QUORVEL_RESTART_READY";
  static constexpr std::chrono::seconds kReadyTimeout{30};

  // Starts the new instance and waits for its word (see above); returns its
  // process id once it runs, or -1 (the reason in platform::LastErrorText()
  // or in `why` when given). `clipboard`: text for the new instance to put
  // on the clipboard at its start, because the clipboard's text on X11 lives
  // in the process that put it there, which is about to end (POSIX; on
  // Windows the system keeps the clipboard's data and nothing is handed over).
  int Spawn(std::string_view clipboard = {}, std::string* why = nullptr) const;

  // In the new instance, before anything starts another process: the text
  // the old one handed over (empty when none), taken out of the environment.
  static std::string TakeClipboardHandOver();
  // In the new instance at start-up: takes the old instance's handshake
  // name out of the environment (before anything starts another process).
  static void TakeReadyHandOver();
  // In the new instance, once its main window is shown: tells the old one
  // that it runs. Does nothing where this instance is no restart's.
  static void ReportReady();

private:
  // What the system needs to start the program again; one per system.
  struct Start;
  std::unique_ptr<Start> start_;
};

}  // namespace quorvel::crash
