// The fatal signal path on POSIX: sigaction on an alternate stack, the log
// rewritten by the log's own writer through a LogFolder made at Install.
#include "crash/core/fatalsignal.h"

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "crash/log/crashlog.h"
#include "crash/log/fileio.h"
#include "crash/core/fixedtext.h"
#include "crash/core/modulemap.h"
#include "crash/core/throwcapture.h"
#include "sys/programthread.h"

namespace quorvel::crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kEntrySize = 96 * 1024;
// /proc/self/maps of a Qt process is some 50 KiB.
constexpr std::size_t kMapsSize = 512 * 1024;
constexpr std::size_t kAltStackSize = 64 * 1024;
constexpr std::size_t kGuardSize = 4096;
// How long another fatal signal waits for the report being written: far
// longer than a write takes (the lock's tries, a 4 MiB rewrite, a sync).
constexpr long kWaitForReportMilliseconds = 20000;
// Tries at the lock, CrashLog::kLockPauseMilliseconds apart: a writer of
// another process holds it for milliseconds.
constexpr int kLockTries = 200;

// Everything the handler uses, prepared by Install.
struct Prepared {
  LogFolder* folder = nullptr;
  char application[512] = {};
  std::uintptr_t executable_base = 0;
  char* buffer = nullptr;  // the log's tail, the new entry, then the module map's text
  ModuleMap modules;
  std::size_t buffer_size = 0;
  struct sigaction previous[sizeof kSignals / sizeof kSignals[0]] = {};
  bool installed = false;
};

Prepared g;
// The thread that writes the report (0: none yet), and whether it is done.
std::atomic<pid_t> g_reporter{0};
std::atomic<bool> g_written{false};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "signal";
  }
}

std::size_t FormatEntry(char* out, std::size_t capacity, int signal, const siginfo_t* info, const void* context) {
  FixedText text(out, capacity);
  text << LogFormat::kSeparator << "\n";
  text << "Fatal signal: " << SignalName(signal) << ", number ";
  text.Number(static_cast<unsigned>(signal)) << ", code ";
  if (info->si_code < 0) text << "-";
  text.Number(static_cast<unsigned>(info->si_code < 0 ? -info->si_code : info->si_code)) << "\n";
  if (info->si_code <= 0) {
    // Sent (kill, raise, abort): si_addr holds no address but the sender's
    // process and user id.
    text << "Sent by process: ";
    text.Number(static_cast<unsigned long long>(info->si_pid));
    if (info->si_pid == ::getpid()) text << " (this process)";
    text << ", user ";
    text.Number(static_cast<unsigned long long>(info->si_uid)) << "\n";
  } else {
    text << "Fault address: ";
    text.Hex(reinterpret_cast<std::uintptr_t>(info->si_addr)) << "\n";
  }
#if defined(__x86_64__)
  if (context != nullptr) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    text << "Instruction pointer: ";
    text.Hex(static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP])) << "\n";
    text << "Stack pointer: ";
    text.Hex(static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP])) << "\n";
  }
#else
  (void)context;
#endif
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  text << "Date and time: ";
  AppendUtc(text, now.tv_sec);
  text << "\n";
  text << "Thread id: ";
  text.Number(static_cast<unsigned long long>(::syscall(SYS_gettid))) << "\n";
  text << "Application: " << g.application << "\n";
  text << "Executable loaded at: ";
  text.Hex(g.executable_base) << "\n";
  RawStack stack;
  CaptureAllFrames(stack);
  g.modules.Read(g.buffer + LogFormat::kMaxTail + kEntrySize, kMapsSize);
  AppendFramesAndModules(text, stack, g.modules);
  return text.Size();
}

void WriteReport(int signal, siginfo_t* info, void* context) {
  // The entry goes at the end of the buffer, the log's tail before it.
  char* entry = g.buffer + LogFormat::kMaxTail;
  const std::size_t entry_size = FormatEntry(entry, kEntrySize, signal, info, context);
  // This process's own writer may hold the lock (it may be the one that
  // crashed): after kLockTries the entry goes at the log's end instead.
  CrashLog::AppendEntry(*g.folder, std::string_view(entry, entry_size), g.buffer, kLockTries);
}

void BackToDefault(int signal) noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

// The first failing thread writes the report to its end. Every other fatal
// signal meanwhile (another thread's fault, the same signal sent again from
// outside) waits for that write, up to kWaitForReport, instead of ending the
// process under it: the signals keep this handler until the report is
// written, and only then get their default action back.
void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
  // si_code <= 0: sent by kill, tgkill, sigqueue or raise; a fault is > 0.
  const bool sent = info->si_code <= 0;
  pid_t none = 0;
  if (g_reporter.compare_exchange_strong(none, self)) {
    WriteReport(signal, info, context);
    for (const int s : kSignals) BackToDefault(s);
    g_written.store(true);
    errno = saved_errno;
    // A fault comes back when the instruction is retried; a sent signal
    // (abort, kill) is sent again. Either way the default action ends the
    // process as it would have ended.
    if (sent || signal == SIGABRT) ::raise(signal);
    return;
  }
  if (none == self) {
    // This thread again, while it writes the report: a signal from outside
    // lets it go on; a fault of its own ends the process.
    if (!sent) BackToDefault(signal);
    errno = saved_errno;
    return;
  }
  for (long waited = 0; !g_written.load() && waited < kWaitForReportMilliseconds; ++waited) PauseMilliseconds(1);
  if (!g_written.load()) {
    // The writer is stuck: the process ends now rather than never.
    BackToDefault(signal);
    if (sent) ::raise(signal);
  }
  // Written: the writer's own signal ends the process; a fault of this
  // thread, retried, ends it too.
  errno = saved_errno;
}

// An alternate signal stack for the calling thread, with a guard page below
// it, unless the thread has one already. thread_local: the one this code
// made, which ThreadEnding takes away again.
//
// A thread that ends leaves its stack in a small pool for the next thread
// to start, rather than unmapping it: program threads come and go (the
// holder scan's helpers, at every opening of a port), and a mapping made
// and unmapped costs each of them far more than the two sigaltstack calls
// (an unmapping interrupts every processor the other threads run on).
thread_local void* t_own_stack = nullptr;
constexpr std::size_t kPooledStacks = 16;
std::atomic<void*> g_pooled_stacks[kPooledStacks] = {};

void* TakePooledStack() noexcept {
  for (std::atomic<void*>& slot : g_pooled_stacks) {
    if (slot.load(std::memory_order_relaxed) == nullptr) continue;
    if (void* memory = slot.exchange(nullptr)) return memory;
  }
  return nullptr;
}

void PoolOrUnmapStack(void* memory) noexcept {
  for (std::atomic<void*>& slot : g_pooled_stacks) {
    void* empty = nullptr;
    if (slot.compare_exchange_strong(empty, memory)) return;
  }
  ::munmap(memory, kAltStackSize + kGuardSize);
}

void* MapStack() noexcept {
  void* memory = ::mmap(nullptr, kAltStackSize + kGuardSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  ::mprotect(memory, kGuardSize, PROT_NONE);
  return memory;
}

bool GiveThreadAltStack() noexcept {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return true;
  void* memory = TakePooledStack();
  if (memory == nullptr) memory = MapStack();
  if (memory == nullptr) return false;
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(memory) + kGuardSize;
  stack.ss_size = kAltStackSize;
  if (::sigaltstack(&stack, nullptr) != 0) {
    PoolOrUnmapStack(memory);
    return false;
  }
  t_own_stack = memory;
  return true;
}

void TakeThreadAltStack() noexcept {
  if (t_own_stack == nullptr) return;
  stack_t disable{};
  disable.ss_flags = SS_DISABLE;
  ::sigaltstack(&disable, nullptr);
  PoolOrUnmapStack(t_own_stack);
  t_own_stack = nullptr;
}

// At Remove, once no program thread runs.
void UnmapPooledStacks() noexcept {
  for (std::atomic<void*>& slot : g_pooled_stacks) {
    if (void* memory = slot.exchange(nullptr)) ::munmap(memory, kAltStackSize + kGuardSize);
  }
}

void OnThreadStarted() noexcept { GiveThreadAltStack(); }
void OnThreadEnding() noexcept { TakeThreadAltStack(); }

int FindExecutableBase(dl_phdr_info* info, std::size_t, void* data) {
  *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
  return 1;  // the first entry is the executable
}

}  // namespace

void FatalSignals::Install(const std::string& log_path, const std::string& application) {
  if (g.installed) return;
  const std::size_t app_size = std::min(application.size(), sizeof g.application - 1);
  std::memcpy(g.application, application.data(), app_size);
  auto folder = std::make_unique<LogFolder>(log_path);
  if (!folder->Valid()) return;
  // Reserved now, committed only when the handler touches it.
  g.buffer_size = LogFormat::kMaxTail + kEntrySize + kMapsSize;
  void* buffer = ::mmap(nullptr, g.buffer_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (buffer == MAP_FAILED) return;
  g.buffer = static_cast<char*>(buffer);
  g.folder = folder.release();
  dl_iterate_phdr(FindExecutableBase, &g.executable_base);
  // Loads the unwinder now: its first use allocates.
  RawStack warm_up;
  CaptureAllFrames(warm_up);
  g_reporter.store(0);
  g_written.store(false);

  // The installing thread's alternate stack, and one for every thread the
  // program starts, so that a stack overflow of any of them is reported.
  GiveThreadAltStack();
  sys::SetThreadHooks({&OnThreadStarted, &OnThreadEnding});
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &g.previous[i]);
  g.installed = true;
}

void FatalSignals::Remove() {
  if (!g.installed) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g.previous[i], nullptr);
  sys::SetThreadHooks({});
  TakeThreadAltStack();
  UnmapPooledStacks();
  ::munmap(g.buffer, g.buffer_size);
  delete g.folder;
  g = Prepared{};
  g.installed = false;
}

}  // namespace quorvel::crash
