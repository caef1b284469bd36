#include "crash/core/restart.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace quorvel::crash {

struct RestartPlan::Start {
  std::string executable;
  std::vector<std::string> arguments;
  int start_directory = -1;
};

RestartPlan::RestartPlan(std::string executable, int argc, char** argv) : start_(std::make_unique<Start>()) {
  start_->executable = std::move(executable);
  start_->start_directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) start_->arguments.emplace_back(argv[i]);
}

RestartPlan::~RestartPlan() {
  if (start_->start_directory >= 0) ::close(start_->start_directory);
}

int RestartPlan::Spawn() const {
  std::vector<char*> argv;
  for (const std::string& argument : start_->arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(start_->executable.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  int failed = 0;
  // Into the start-up directory first (by its descriptor, so a directory
  // renamed meanwhile is still found), then every descriptor from 3 on is
  // closed: the child inherits standard input, output and error only.
  if (start_->start_directory >= 0) failed = posix_spawn_file_actions_addfchdir_np(&actions, start_->start_directory);
  if (failed == 0) failed = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  if (failed == 0) {
    failed = posix_spawn(&pid, start_->executable.c_str(), &actions, nullptr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  return pid;
}

}  // namespace quorvel::crash
