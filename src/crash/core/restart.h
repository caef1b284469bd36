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

#include <memory>
#include <string>

namespace quorvel::crash {

class RestartPlan final {
public:
  // Copies the command line and takes the present working directory; call
  // at start-up, before anything changes either.
  RestartPlan(std::string executable, int argc, char** argv);
  ~RestartPlan();
  RestartPlan(const RestartPlan&) = delete;
  RestartPlan& operator=(const RestartPlan&) = delete;

  // Starts the new instance; returns its process id, or -1 (the reason in
  // platform::LastErrorText()).
  int Spawn() const;

private:
  // What the system needs to start the program again; one per system.
  struct Start;
  std::unique_ptr<Start> start_;
};

}  // namespace quorvel::crash
