// The fatal signal path on POSIX: sigaction on an alternate stack, the log
// rewritten through the folder's descriptor (openat, renameat).
#include "app/crash/fatalsignal.h"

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
#include <string_view>

#include "app/crash/crashlog.h"
#include "app/crash/fileio.h"
#include "app/crash/fixedtext.h"
#include "app/crash/throwcapture.h"

namespace quorvel::app::crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kNameSize = 4096;
constexpr std::size_t kEntrySize = 16384;
constexpr std::size_t kAltStackSize = 64 * 1024;
// Tries at the lock, 10 ms apart: a writer of another process holds it for
// milliseconds; this process's own writer may be the one that crashed.
constexpr int kLockTries = 200;

// Everything the handler uses, prepared by Install.
struct Prepared {
  int folder = -1;
  char log_name[kNameSize] = {};
  char lock_name[kNameSize] = {};
  char temp_name[kNameSize] = {};
  char application[512] = {};
  std::uintptr_t executable_base = 0;
  char* buffer = nullptr;  // the log's tail, then the new entry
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
  text << "Raw call stack (not symbolised; the handler's own frames first):\n";
  RawStack stack;
  CaptureAllFrames(stack);
  for (std::size_t i = 0; i < stack.count; ++i) {
    text << "  ";
    text.Hex(stack.frames[i]) << "\n";
  }
  return text.Size();
}

// The whole new log to the temporary file, then renamed over the log.
bool RewriteLog(const char* entry, std::size_t entry_size) {
  std::size_t tail_size = 0;
  {
    const FileDescriptor log(::openat(g.folder, g.log_name, O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (log.Valid() && ::fstat(log.Get(), &st) == 0 && S_ISREG(st.st_mode)) {
      const auto size = static_cast<std::size_t>(st.st_size);
      const std::size_t from = size > LogFormat::kMaxTail ? size - LogFormat::kMaxTail : 0;
      tail_size = ReadAt(log.Get(), g.buffer, size - from, from);
      if (from > 0) {
        const void* newline = std::memchr(g.buffer, '\n', tail_size);
        const std::size_t skip =
            newline == nullptr ? tail_size : static_cast<std::size_t>(static_cast<const char*>(newline) - g.buffer) + 1;
        std::memmove(g.buffer, g.buffer + skip, tail_size - skip);
        tail_size -= skip;
      }
    }
  }
  const std::string_view tail(g.buffer, tail_size);
  const std::size_t kept = LogFormat::KeptStart(tail, LogFormat::kKeepBeforeAppend);
  ::unlinkat(g.folder, g.temp_name, 0);
  const FileDescriptor temp(
      ::openat(g.folder, g.temp_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!temp.Valid()) return false;
  bool ok = WriteAll(temp.Get(), g.buffer + kept, tail_size - kept);
  if (ok && tail_size > kept && g.buffer[tail_size - 1] != '\n') ok = WriteAll(temp.Get(), "\n", 1);
  ok = ok && WriteAll(temp.Get(), entry, entry_size) && ::fsync(temp.Get()) == 0;
  if (!ok || ::renameat(g.folder, g.temp_name, g.folder, g.log_name) != 0) {
    ::unlinkat(g.folder, g.temp_name, 0);
    return false;
  }
  ::fsync(g.folder);
  return true;
}

void WriteReport(int signal, siginfo_t* info, void* context) {
  // The entry goes at the end of the buffer, the log's tail before it.
  char* entry = g.buffer + LogFormat::kMaxTail;
  const std::size_t entry_size = FormatEntry(entry, kEntrySize, signal, info, context);
  const FileDescriptor lock(::openat(g.folder, g.lock_name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  bool locked = false;
  for (int i = 0; lock.Valid() && i < kLockTries && !locked; ++i) {
    locked = LockWholeFile(lock.Get(), /*wait=*/false);
    if (!locked) {
      const timespec pause{0, 10'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  if (locked && RewriteLog(entry, entry_size)) return;
  // No lock (this process's own writer may hold it) or no rewrite: add the
  // entry at the end rather than lose it.
  const FileDescriptor log(::openat(g.folder, g.log_name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (log.Valid()) WriteAll(log.Get(), entry, entry_size);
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

bool CopyName(char* out, std::string_view name) {
  if (name.size() >= kNameSize) return false;
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return true;
}

int FindExecutableBase(dl_phdr_info* info, std::size_t, void* data) {
  *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
  return 1;  // the first entry is the executable
}

}  // namespace

void FatalSignals::Install(const std::string& log_path, const std::string& application) {
  if (g.installed) return;
  const std::size_t slash = log_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : log_path.substr(0, slash);
  const std::string name = slash == std::string::npos ? log_path : log_path.substr(slash + 1);
  if (!CopyName(g.log_name, name) || !CopyName(g.lock_name, name + ".lock") ||
      !CopyName(g.temp_name, name + ".tmp")) {
    return;
  }
  const std::size_t app_size = std::min(application.size(), sizeof g.application - 1);
  std::memcpy(g.application, application.data(), app_size);
  g.folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (g.folder < 0) return;
  // Reserved now, committed only when the handler touches it.
  g.buffer_size = LogFormat::kMaxTail + kEntrySize;
  void* buffer = ::mmap(nullptr, g.buffer_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  g.alt_stack = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (buffer == MAP_FAILED || g.alt_stack == MAP_FAILED) {
    if (buffer != MAP_FAILED) ::munmap(buffer, g.buffer_size);
    if (g.alt_stack != MAP_FAILED) ::munmap(g.alt_stack, kAltStackSize);
    g.alt_stack = nullptr;
    ::close(g.folder);
    g.folder = -1;
    return;
  }
  g.buffer = static_cast<char*>(buffer);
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
  ::close(g.folder);
  g = Prepared{};
  g.installed = false;
}

}  // namespace quorvel::app::crash
