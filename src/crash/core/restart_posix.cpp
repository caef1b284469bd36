/*
 * Starts the program again with posix_spawn and counts it as running only once the new process has
 * said so over an abstract Unix socket. The constructor records the command line and working
 * directory; Spawn then listens on a fresh name, passes that name and any clipboard text through
 * the environment, and blocks in WaitForReady. The new process takes both variables out of its
 * environment and keeps the name in g_ready_name, and ReportReady connects to it and writes one
 * byte. TakeReadyHandOver has to run before ReportReady, which otherwise finds no name and does
 * nothing.
 */
#include "crash/core/restart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace quorvel::crash {
namespace {

std::string g_ready_name;  // in a restart's new instance: the old one's socket

// An abstract socket address (Linux): no file, gone with its last descriptor.
socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  const std::size_t size = std::min(name.size(), sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), size);
  // An abstract name starts with a zero byte and is compared by length, so the size must cover
  // exactly the bytes used: a 30-byte name gives the offset of sun_path + 31. Passing sizeof
  // address would make the trailing zeros part of the name.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
}

// The process id separates processes and the counter separates tries within one, so a second Spawn
// does not meet the first one's name.
std::string ReadyName() {
  static std::atomic<unsigned> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return "quorvel-restart-" + std::to_string(::getpid()) + "-" + std::to_string(now.tv_nsec) + "-" +
         std::to_string(counter++);
}

// Waits for the new instance's word on `listener`, watching it end.
bool WaitForReady(int listener, pid_t child, std::string* why) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    pollfd wait{listener, POLLIN, 0};
    // The 50 ms limit lets the loop look in turn for a connection, the child's end and the
    // timeout. A poll that fails or times out falls through to the other two checks.
    if (::poll(&wait, 1, 50) > 0) {
      const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        char word = 0;
        // A connection closed without a byte reads 0 and does not count as the word; the loop goes
        // on.
        const bool ready = ::read(connection, &word, 1) == 1;
        ::close(connection);
        if (ready) return true;
      }
    }
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) {
      if (why != nullptr) *why = "the new instance ended at its start";
      return false;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds are compared: a start at 100.9 s reaches the limit of 30 at 130.0 s.
    if (now.tv_sec - start.tv_sec >= RestartPlan::kReadyTimeout.count()) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      if (why != nullptr) *why = "the new instance did not show its window in time";
      return false;
    }
  }
}

}  // namespace

struct RestartPlan::Start {
  std::string executable;
  std::vector<std::string> arguments;
  // Stays -1 when the directory could not be opened; Spawn then leaves out the directory change.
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

int RestartPlan::Spawn(std::string_view clipboard, std::string* why) const {
  // The handshake's socket, listening before the new instance starts.
  const std::string ready_name = ReadyName();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  const socklen_t address_size = AbstractAddress(ready_name, address);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), address_size) != 0 ||
      ::listen(listener, 1) != 0) {
    if (listener >= 0) ::close(listener);
    return -1;
  }
  // This environment, with the hand-overs in place of any inherited ones.
  const std::string_view name = kClipboardVariable;
  const std::string_view ready_variable = kReadyVariable;
  // The '=' must follow the name directly, so a longer variable that merely begins with the same
  // name is kept.
  const auto is = [](std::string_view entry, std::string_view variable) {
    return entry.size() > variable.size() && entry.substr(0, variable.size()) == variable &&
           entry[variable.size()] == '=';
  };
  // Holds pointers only, into environ, `ready` and `hand_over`; those strings must stay unchanged
  // until posix_spawn returns.
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry = *variable;
    if (is(entry, name) || is(entry, ready_variable)) continue;
    environment.push_back(*variable);
  }
  std::string ready = std::string(ready_variable) + "=" + ready_name;
  environment.push_back(ready.data());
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
    ::close(listener);
    // The posix_spawn calls return their error instead of setting errno; it is stored after the
    // clean-up calls, which could overwrite it.
    errno = failed;
    return -1;
  }
  const bool came_up = WaitForReady(listener, pid, why);
  ::close(listener);
  return came_up ? pid : -1;
}

void RestartPlan::TakeReadyHandOver() {
  const char* name = std::getenv(kReadyVariable);
  // Copied before unsetenv, after which getenv's pointer may no longer be used.
  g_ready_name = name != nullptr ? name : "";
  ::unsetenv(kReadyVariable);
}

void RestartPlan::ReportReady() {
  if (g_ready_name.empty()) return;
  const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  const socklen_t size = AbstractAddress(g_ready_name, address);
  if (connection >= 0 && ::connect(connection, reinterpret_cast<sockaddr*>(&address), size) == 0) {
    const char word = 'r';
    (void)!::write(connection, &word, 1);
  }
  if (connection >= 0) ::close(connection);
  // Makes a second call do nothing, whether or not the connection succeeded.
  g_ready_name.clear();
}

std::string RestartPlan::TakeClipboardHandOver() {
  const char* text = std::getenv(kClipboardVariable);
  std::string taken = text != nullptr ? text : "";
  ::unsetenv(kClipboardVariable);
  return taken;
}

}  // namespace quorvel::crash
