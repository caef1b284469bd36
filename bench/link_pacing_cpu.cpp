// CPU time and wake-ups of one two-second pacing wait of an idle window,
// against one blocking wait of the same length (a poll() to the same
// moment), and against the same wait woken on every 55 ms tick (how the
// pacing wait worked before it blocked to its end). All in this thread, no
// child process: thread CPU time (CLOCK_THREAD_CPUTIME_ID) and the thread's
// context switches (getrusage RUSAGE_THREAD), rounds interleaved.
//   link_pacing_cpu [rounds, default 7]

#include <poll.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "interleaved.h"
#include "link/apdcomport.h"
#include "sys/clock.h"

namespace {

struct Cost {
  double cpu_us = 0;
  double wall_ms = 0;
  long wakeups = 0;  // voluntary and involuntary context switches
};

double ThreadCpuUs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

long ThreadSwitches() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

Cost Measure(const std::function<void()>& wait) {
  const double cpu0 = ThreadCpuUs();
  const long sw0 = ThreadSwitches();
  const auto t0 = std::chrono::steady_clock::now();
  wait();
  const auto t1 = std::chrono::steady_clock::now();
  return {ThreadCpuUs() - cpu0, std::chrono::duration<double, std::milli>(t1 - t0).count(),
          ThreadSwitches() - sw0};
}

// The window messages of an idle window: a pipe nobody writes to.
int g_messages = -1;

void PollMessages(long timeout_ms) {
  pollfd p{g_messages, POLLIN, 0};
  ::poll(&p, 1, static_cast<int>(timeout_ms));
}

constexpr std::uint64_t kTick = 55;

// When a pacing wait started now would end: the 37th tick boundary.
std::uint64_t PacingEndMs(std::uint64_t now) { return (now / kTick + 37) * kTick; }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  g_messages = fds[0];
  const quorvel::sys::Clock& clock = quorvel::sys::SystemClock();
  quorvel::link::TApdComPort port;

  const std::function<void()> contenders[] = {
      // The pacing wait, its pump blocking as the application's does.
      [&] { port.PacingWait([](std::chrono::milliseconds t) { PollMessages(t.count()); }); },
      // One blocking wait to the same moment.
      [&] {
        const std::uint64_t now = clock.NowMs();
        PollMessages(static_cast<long>(PacingEndMs(now) - now));
      },
      // Woken on every tick boundary until the same moment.
      [&] {
        const std::uint64_t end = PacingEndMs(clock.NowMs());
        for (std::uint64_t now = clock.NowMs(); now < end; now = clock.NowMs()) {
          PollMessages(static_cast<long>(((now / kTick + 1) * kTick) - now));
        }
      },
  };
  constexpr int kContenders = 3;
  std::vector<Cost> costs[kContenders];
  std::vector<double> cpu_ratio, wake_ratio, tick_cpu_ratio;
  for (int r = 0; r < rounds; ++r) {
    Cost round[kContenders];
    for (int k = 0; k < kContenders; ++k) {
      const int c = (r + k) % kContenders;  // the order rotates
      round[c] = Measure(contenders[c]);
      costs[c].push_back(round[c]);
    }
    cpu_ratio.push_back(round[0].cpu_us / round[1].cpu_us);
    wake_ratio.push_back(static_cast<double>(round[0].wakeups) / static_cast<double>(round[1].wakeups));
    tick_cpu_ratio.push_back(round[2].cpu_us / round[1].cpu_us);
  }

  const char* names[kContenders] = {"pacing wait", "one blocking wait", "woken every tick"};
  std::printf("%d rounds, order rotating; median (25th-75th percentile)\n", rounds);
  for (int c = 0; c < kContenders; ++c) {
    std::vector<double> cpu, wall, wake;
    for (const Cost& k : costs[c]) {
      cpu.push_back(k.cpu_us);
      wall.push_back(k.wall_ms);
      wake.push_back(static_cast<double>(k.wakeups));
    }
    std::printf("%s\n", names[c]);
    quorvel::bench::PrintSummary("wall", wall, "ms");
    quorvel::bench::PrintSummary("CPU", cpu, "us");
    quorvel::bench::PrintSummary("wake-ups", wake, "");
  }
  std::printf("ratios to one blocking wait\n");
  quorvel::bench::PrintSummary("pacing wait, CPU", cpu_ratio, "x");
  quorvel::bench::PrintSummary("pacing wait, wake-ups", wake_ratio, "x");
  quorvel::bench::PrintSummary("woken every tick, CPU", tick_cpu_ratio, "x");
  return 0;
}
