#include "crash/core/restart.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

int RestartPlan::Spawn(std::string_view clipboard) const {
  // This environment, with the hand-over in place of any inherited one.
  const std::string_view name = kClipboardVariable;
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry = *variable;
    if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=') continue;
    environment.push_back(*variable);
  }
  std::string hand_over;
  if (!clipboard.empty()) {
    hand_over = std::string(name) + "=" + std::string(clipboard.substr(0, kMaxClipboardHandOver));
    // Not a NUL inside: the variable would end there.
    for (std::size_t i = name.size() + 1; i < hand_over.size(); ++i) {
      if (hand_over[i] == '\0') hand_over[i] = '?';
    }
    environment.push_back(hand_over.data());
  }
  environment.push_back(nullptr);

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
    failed = posix_spawn(&pid, start_->executable.c_str(), &actions, nullptr, argv.data(), environment.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  return pid;
}

std::string RestartPlan::TakeClipboardHandOver() {
  const char* text = std::getenv(kClipboardVariable);
  std::string taken = text != nullptr ? text : "";
  ::unsetenv(kClipboardVariable);
  return taken;
}

}  // namespace quorvel::crash
