/*
 * Starts the running executable again as a child through posix_spawn, then kills and reaps it by
 * pid. The methods share one Native record, whose waited flag marks the pid as spent and keeps the
 * exit code for later Wait calls.
 */
#include "testprocess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvel::crash::test {

struct ChildProcess::Native {
  pid_t pid = -1;
  bool waited = false;
  int code = -1;
};

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) : native_(std::make_unique<Native>()) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The pointers borrow from self and arguments, which both outlive the spawn call.
  std::vector<char*> argv{const_cast<char*>(self.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // A failed spawn leaves the pid unspecified, so it is reset to the value Started rejects.
  if (posix_spawn(&native_->pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) native_->pid = -1;
}

ChildProcess::~ChildProcess() {
  if (Started() && !native_->waited) {
    Kill();
    Wait();
  }
}

bool ChildProcess::Started() const { return native_->pid > 0; }

int ChildProcess::Wait() {
  if (!Started()) return -1;
  if (native_->waited) return native_->code;
  int status = 0;
  while (::waitpid(native_->pid, &status, 0) < 0) {
  }
  native_->waited = true;
  native_->code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return native_->code;
}

void ChildProcess::Kill() {
  // Once reaped, the pid may belong to another process, so it gets no signal.
  if (Started() && !native_->waited) ::kill(native_->pid, SIGKILL);
}

bool Symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
}

bool UnderWine() { return false; }

}  // namespace quorvel::crash::test
