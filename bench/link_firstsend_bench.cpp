// The first send after start-up against a later one: the first opens the
// port, and an opening looks through every process this user may see for
// another holder of the device, so its cost grows with the processes. Timed
// as root and as an ordinary user (nobody), at the machine's own process
// count and with sleeping processes of root's added up to about 2,000 and
// 10,000 (each a fork with /dev/null on its standard descriptors and nothing
// else open, ended by its pid afterwards).
//
// Each round times one first send (a closed port on one pseudo-terminal:
// open and queue) and one later send (a port kept open on another), in
// alternating order, then closes the first port again. Medians and the 25th
// to 75th percentiles of each, and of the difference, per round.
//
// The crash reporter's fatal path is installed as the program installs it,
// so that the threads an opening starts (the writer, the scan's helpers)
// cost what they cost in the program, alternate signal stacks included.
//
//   link_firstsend_bench [ROUNDS]     needs root (for the user nobody)

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crash/core/fatalsignal.h"
#include "link/apdcomport.h"
#include "link/posixsystem.h"
#include "sleepers.h"
#include "support/ptypair.h"

namespace {

using quorvel::link::TApdComPort;
using Clock = std::chrono::steady_clock;

using quorvel::bench::CountProcesses;
using quorvel::bench::Sleepers;

struct Figure {
  double median, p25, p75;
};

Figure Summary(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))]; };
  return {at(0.5), at(0.25), at(0.75)};
}

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The rounds, in this process as whoever it runs as: "first later diff"
// figures (us), each "median p25 p75".
std::string Measure(quorvel::test::PtyPair& first_pty, quorvel::test::PtyPair& later_pty, int rounds) {
  quorvel::link::SetDeviceNameForTesting([&](std::uint16_t n) {
    return n == 1 ? first_pty.SlavePath() : later_pty.SlavePath();
  });
  TApdComPort later;
  later.SetComNumber(2);
  later.SendFrame("\x02" "0\x03");
  std::vector<double> firsts, laters, diffs;
  for (int round = 0; round < rounds; ++round) {
    double first_us = 0, later_us = 0;
    auto time_first = [&] {
      TApdComPort port;
      const auto start = Clock::now();
      port.SendFrame("\x02" "0\x03");
      first_us = Microseconds(Clock::now() - start);
      first_pty.Read(3, std::chrono::seconds(2));
    };
    auto time_later = [&] {
      const auto start = Clock::now();
      later.SendFrame("\x02" "0\x03");
      later_us = Microseconds(Clock::now() - start);
      later_pty.Read(3, std::chrono::seconds(2));
    };
    if (round % 2 == 0) {
      time_first();
      time_later();
    } else {
      time_later();
      time_first();
    }
    firsts.push_back(first_us);
    laters.push_back(later_us);
    diffs.push_back(first_us - later_us);
  }
  char text[256];
  const Figure f = Summary(firsts), l = Summary(laters), d = Summary(diffs);
  std::snprintf(text, sizeof text, "%.1f (%.1f-%.1f) | %.1f (%.1f-%.1f) | %.1f (%.1f-%.1f)", f.median, f.p25,
                f.p75, l.median, l.p25, l.p75, d.median, d.p25, d.p75);
  return text;
}

// The same in a child that has become nobody.
std::string MeasureAsNobody(quorvel::test::PtyPair& first_pty, quorvel::test::PtyPair& later_pty, int rounds) {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return "no user nobody";
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string said = "could not become nobody";
    if (::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0) {
      said = Measure(first_pty, later_pty, rounds);
    }
    [[maybe_unused]] const ssize_t n = ::write(out[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return said;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
  if (::geteuid() != 0) {
    std::fprintf(stderr, "link_firstsend_bench: needs root (it also measures as the user nobody)\n");
    return 1;
  }
  // A lock folder of the benchmark's own, never /var/lock; nobody may write it.
  char lock_dir[] = "/tmp/quorvel-bench-lock-XXXXXX";
  if (::mkdtemp(lock_dir) == nullptr || ::chmod(lock_dir, 0777) != 0) return 1;
  quorvel::link::PosixPaths paths = quorvel::link::CurrentPosixPaths();
  paths.lock_dir = lock_dir;
  quorvel::link::SetPosixPathsForTesting(paths);
  quorvel::crash::FatalSignals::Install(std::string(lock_dir) + "/bench.elf", "link_firstsend_bench");
  auto first_pty = std::make_unique<quorvel::test::PtyPair>();
  auto later_pty = std::make_unique<quorvel::test::PtyPair>();
  ::chmod(first_pty->SlavePath().c_str(), 0666);
  ::chmod(later_pty->SlavePath().c_str(), 0666);

  std::printf("first send | later send | first - later, per round: median (25th-75th percentile), us; %d rounds\n",
              rounds);
  Sleepers sleepers;
  for (const int target : {0, 2000, 10000}) {
    if (target > 0) sleepers.Add(std::max(0, target - CountProcesses()));
    const int processes = CountProcesses();
    std::printf("%6d processes, root:   %s\n", processes, Measure(*first_pty, *later_pty, rounds).c_str());
    std::printf("%6d processes, nobody: %s\n", processes, MeasureAsNobody(*first_pty, *later_pty, rounds).c_str());
    std::fflush(stdout);
  }
  quorvel::crash::FatalSignals::Remove();
  std::filesystem::remove_all(lock_dir);
  return 0;
}
