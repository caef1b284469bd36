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
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "crash/log/crashlog.h"
#include "crash/log/fileio.h"
#include "crash/core/fixedtext.h"
#include "crash/core/modulemap.h"
#include "crash/core/throwcapture.h"

namespace quorvel::crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kEntrySize = 96 * 1024;
// /proc/self/maps of a Qt process is some 50 KiB.
constexpr std::size_t kMapsSize = 512 * 1024;
constexpr std::size_t kAltStackSize = 64 * 1024;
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
  void* alt_stack = nullptr;
  struct sigaction previous[sizeof kSignals / sizeof kSignals[0]] = {};
  bool installed = false;
};

Prepared g;
std::atomic<bool> g_in_handler{false};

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
  if (signal != SIGABRT) {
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

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // One report per process: a second thread failing meanwhile just dies.
  if (!g_in_handler.exchange(true)) WriteReport(signal, info, context);
  errno = saved_errno;
  // SA_RESETHAND has put back the default action. A fault comes back when
  // the instruction is retried; a sent signal (abort, kill) is sent again.
  if (info->si_code <= 0 || signal == SIGABRT) ::raise(signal);
}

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
  g.alt_stack = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (buffer == MAP_FAILED || g.alt_stack == MAP_FAILED) {
    if (buffer != MAP_FAILED) ::munmap(buffer, g.buffer_size);
    if (g.alt_stack != MAP_FAILED) ::munmap(g.alt_stack, kAltStackSize);
    g.alt_stack = nullptr;
    return;
  }
  g.buffer = static_cast<char*>(buffer);
  g.folder = folder.release();
  dl_iterate_phdr(FindExecutableBase, &g.executable_base);
  // Loads the unwinder now: its first use allocates.
  RawStack warm_up;
  CaptureAllFrames(warm_up);

  stack_t stack{};
  stack.ss_sp = g.alt_stack;
  stack.ss_size = kAltStackSize;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &g.previous[i]);
  g.installed = true;
}

void FatalSignals::Remove() {
  if (!g.installed) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g.previous[i], nullptr);
  stack_t disable{};
  disable.ss_flags = SS_DISABLE;
  ::sigaltstack(&disable, nullptr);
  ::munmap(g.alt_stack, kAltStackSize);
  ::munmap(g.buffer, g.buffer_size);
  delete g.folder;
  g = Prepared{};
  g.installed = false;
}

}  // namespace quorvel::crash
