/*
 * Forks a child that runs the body and writes its text into a pipe, while the parent collects it
 * up to end of file or the deadline and then reaps the child. Only the text crosses over; the exit
 * status is not looked at.
 */
#include "childprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace quorvel::link::testing {

std::optional<std::string> RunInChild(const std::function<std::string()>& body, int limit_seconds) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(out[0]);
    const std::string said = body();
    const char* p = said.data();
    std::size_t left = said.size();
    while (left > 0) {
      const ssize_t n = ::write(out[1], p, left);
      if (n < 0 && errno == EINTR) continue;
      // A text that cannot be written in full is cut short here, and the parent gets what went
      // through.
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  for (;;) {
    int wait_ms = -1;
    if (limit_seconds > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Clamped because poll takes a negative timeout as no limit: 5 ms past the deadline, -5
      // would wait forever.
      wait_ms = static_cast<int>(std::max<long>(0, left.count()));
    }
    pollfd p{out[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      ::kill(child, SIGKILL);
      // Replaces whatever part of the text had already arrived.
      said = "timed out";
      break;
    }
    char buffer[512];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return said;
}

}  // namespace quorvel::link::testing
