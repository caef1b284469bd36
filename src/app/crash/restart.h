#pragma once
// Starting a new instance of the program for the restart: the same
// executable and command line, in the working directory the process started
// in, with the same environment (which, with the command line, carries every
// show request X11 and Qt know), and only the standard descriptors inherited.

#include <string>
#include <vector>

namespace quorvel::app::crash {

class RestartPlan final {
public:
  // Copies the command line and opens the present working directory; call at
  // start-up, before anything changes either.
  RestartPlan(std::string executable, int argc, char** argv);
  ~RestartPlan();
  RestartPlan(const RestartPlan&) = delete;
  RestartPlan& operator=(const RestartPlan&) = delete;

  // Spawns the new instance; returns its pid, or -1 with errno set.
  int Spawn() const;

private:
  std::string executable_;
  std::vector<std::string> arguments_;
  int start_directory_ = -1;
};

}  // namespace quorvel::app::crash
