// What the alternate signal stacks of the holder scan's helpers cost it
// (Linux). The scan of /proc for another holder of a pseudo-terminal, at
// the machine's own process count and with sleeping processes added up to
// about 2,000 and 10,000, its helpers started with three kinds of program
// thread hooks, in turn within each round:
//   none:    the hooks do nothing (no alternate stack);
//   program: the crash reporter's fatal path, as the program installs it
//            (a stack from the pool ended threads leave);
//   mapped:  a stack mapped for each thread and unmapped at its end, as the
//            fatal path gave one before the pool.
// Medians (25th-75th percentile) of each scan, and of each against none per
// round; the helpers started per scan are counted.
//
//   link_scanstacks_bench [ROUNDS]

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "crash/core/fatalsignal.h"
#include "interleaved.h"
#include "link/devicefacts.h"
#include "sleepers.h"
#include "support/ptypair.h"
#include "sys/programthread.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace sys = quorvel::sys;

constexpr std::size_t kStackSize = 64 * 1024;
constexpr std::size_t kGuardSize = 4096;

std::atomic<int> g_started{0};
void (*g_program_started)() noexcept = nullptr;
void (*g_program_ending)() noexcept = nullptr;
thread_local void* t_mapped = nullptr;

void NoneStarted() noexcept { g_started.fetch_add(1); }
void ProgramStarted() noexcept {
  g_started.fetch_add(1);
  g_program_started();
}
void ProgramEnding() noexcept { g_program_ending(); }
void MappedStarted() noexcept {
  g_started.fetch_add(1);
  void* memory = ::mmap(nullptr, kStackSize + kGuardSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  ::mprotect(memory, kGuardSize, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(memory) + kGuardSize;
  stack.ss_size = kStackSize;
  ::sigaltstack(&stack, nullptr);
  t_mapped = memory;
}
void MappedEnding() noexcept {
  stack_t disable{};
  disable.ss_flags = SS_DISABLE;
  ::sigaltstack(&disable, nullptr);
  ::munmap(t_mapped, kStackSize + kGuardSize);
  t_mapped = nullptr;
}

const struct {
  const char* name;
  sys::ThreadHooks hooks;
} kContenders[] = {
    {"none", {&NoneStarted, nullptr}},
    {"program", {&ProgramStarted, &ProgramEnding}},
    {"mapped", {&MappedStarted, &MappedEnding}},
};
constexpr std::size_t kCount = std::size(kContenders);

using quorvel::bench::CountProcesses;
using quorvel::bench::Sleepers;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
  char dir[] = "/tmp/quorvel-bench-stacks-XXXXXX";
  if (::mkdtemp(dir) == nullptr) return 1;
  quorvel::crash::FatalSignals::Install(std::string(dir) + "/bench.elf", "link_scanstacks_bench");
  const sys::ThreadHooks program = sys::CurrentThreadHooks();
  g_program_started = program.started;
  g_program_ending = program.ending;
  const quorvel::test::PtyPair pty;
  struct stat device {};
  if (::stat(pty.SlavePath().c_str(), &device) != 0) return 1;

  std::printf("holder scan, per scan: median (25th-75th percentile), us; %d rounds\n", rounds);
  Sleepers sleepers;
  for (const int target : {0, 2000, 10000}) {
    if (target > 0) sleepers.Add(std::max(0, target - CountProcesses()));
    std::vector<double> times[kCount], over_none[kCount];
    int helpers[kCount] = {};
    for (int round = 0; round < rounds; ++round) {
      double took[kCount] = {};
      for (std::size_t k = 0; k < kCount; ++k) {
        const std::size_t c = round % 2 == 0 ? k : kCount - 1 - k;
        sys::SetThreadHooks(kContenders[c].hooks);
        g_started.store(0);
        const auto start = Clock::now();
        quorvel::link::OtherProcessHolding("/proc", device.st_rdev);
        took[c] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        helpers[c] += g_started.load();
      }
      for (std::size_t c = 0; c < kCount; ++c) {
        times[c].push_back(took[c]);
        over_none[c].push_back(took[c] - took[0]);
      }
    }
    std::printf("%6d processes:\n", CountProcesses());
    for (std::size_t c = 0; c < kCount; ++c) {
      const auto t = quorvel::bench::Summarise(times[c]);
      const auto d = quorvel::bench::Summarise(over_none[c]);
      std::printf("  %-8s %9.1f (%.1f-%.1f), %+8.1f (%+.1f-%+.1f) over none, %.1f helpers\n", kContenders[c].name,
                  t.median, t.p25, t.p75, d.median, d.p25, d.p75, static_cast<double>(helpers[c]) / rounds);
    }
    std::fflush(stdout);
  }
  sys::SetThreadHooks(program);
  quorvel::crash::FatalSignals::Remove();
  std::filesystem::remove_all(dir);
  return 0;
}
