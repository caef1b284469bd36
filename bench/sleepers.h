#pragma once
// Processes for the holder scan to pass over: sleeping children of this
// process, with /dev/null on their standard descriptors and no other
// descriptor, ended by their pids when the Sleepers go. Linux benchmarks only.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::bench {

// Processes visible in /proc now.
inline int CountProcesses() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    n += !name.empty() && name[0] >= '1' && name[0] <= '9';
  }
  return n;
}

class Sleepers {
public:
  Sleepers() = default;
  Sleepers(const Sleepers&) = delete;
  Sleepers& operator=(const Sleepers&) = delete;
  ~Sleepers() {
    for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }

  // Returns once every new child has let go of the descriptors it was born
  // with (the ptys among them): a child still holding one would be found
  // as that port's holder.
  void Add(int count) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
      std::perror("pipe2");
      return;
    }
    int started = 0;
    for (int i = 0; i < count; ++i) {
      const pid_t pid = ::fork();
      if (pid < 0) {
        std::perror("fork");
        break;
      }
      if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        ::dup2(ready[1], 3);
        ::close_range(4, ~0U, 0);
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(3, &byte, 1);
        ::close(3);
        for (;;) ::pause();
      }
      pids_.push_back(pid);
      ++started;
    }
    ::close(ready[1]);
    char bytes[256];
    for (int got = 0; got < started;) {
      const ssize_t n = ::read(ready[0], bytes, sizeof bytes);
      if (n <= 0) break;  // every writer gone: no child is left holding anything
      got += static_cast<int>(n);
    }
    ::close(ready[0]);
  }

private:
  std::vector<pid_t> pids_;
};

}  // namespace quorvel::bench
