// Whole-process CPU time of one two-second pacing wait, against the same
// wait spinning: a message processing that never blocks, so the wait checks
// the tick over and over. Each runs in a child process of its own; the
// figures are the children's getrusage times.

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "link/apdcomport.h"

namespace {

struct Figures {
  double cpu_ms = 0;
  double wall_ms = 0;
  long checks = 0;
};

// The message processing of an idle window: the source of window messages
// is a pipe with nothing in it.
Figures RunChild(bool blocking) {
  int to_parent[2];
  if (::pipe(to_parent) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    int messages[2];
    if (::pipe(messages) != 0) ::_exit(1);
    quorvel::link::TApdComPort port;
    long checks = 0;
    const auto start = std::chrono::steady_clock::now();
    port.PacingWait([&](std::chrono::milliseconds timeout) {
      ++checks;
      pollfd p{messages[0], POLLIN, 0};
      ::poll(&p, 1, blocking ? static_cast<int>(timeout.count()) : 0);
    });
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long said[2] = {static_cast<long>(wall * 1000), checks};
    if (::write(to_parent[1], said, sizeof said) != sizeof said) ::_exit(1);
    ::_exit(0);
  }
  ::close(to_parent[1]);
  long said[2] = {0, 0};
  if (::read(to_parent[0], said, sizeof said) != sizeof said) std::exit(1);
  ::close(to_parent[0]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return {ms(usage.ru_utime) + ms(usage.ru_stime), said[0] / 1000.0, said[1]};
}

}  // namespace

int main() {
  const Figures paced = RunChild(true);
  const Figures spun = RunChild(false);
  std::printf("%-26s %10s %10s %12s\n", "one pacing wait", "wall ms", "CPU ms", "checks");
  std::printf("%-26s %10.1f %10.3f %12ld\n", "blocking in the pump", paced.wall_ms, paced.cpu_ms,
              paced.checks);
  std::printf("%-26s %10.1f %10.3f %12ld\n", "spinning", spun.wall_ms, spun.cpu_ms, spun.checks);
  std::printf("CPU of the blocking wait: %.4f%% of the spinning one\n",
              spun.cpu_ms > 0 ? 100.0 * paced.cpu_ms / spun.cpu_ms : 0.0);
  return 0;
}
