// The fatal path on Windows: an unhandled exception filter (access
// violation, stack overflow, illegal instruction, division by zero and the
// other structured exceptions no handler took) and SIGABRT of the C run
// time. The filter may run in a damaged process (a corrupt heap, a lock of
// the loader or of the C run time held by the failing thread), so it only
// formats into a buffer prepared at installation and calls WriteFile on a
// file opened then: the pending file "<log>.fatal-<process id>" beside the
// log, which this process holds open without write or delete sharing.
// Rewriting the log itself (lock, read, rename) is not safe there, so the
// report is moved into the log, in the log's format and with its pruning,
// by the next Install of any instance: it takes every pending file that no
// running process holds, adds its text as a report and deletes it. Then the
// filter hands the exception on to the system's own handling (Windows Error
// Reporting without its dialog), which ends the process with the exception's
// code. One report per process: a thread failing while it is written waits.
#include "crash/core/fatalsignal.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "crash/log/crashlog.h"
#include "crash/core/fixedtext.h"
#include "crash/core/modulemap.h"
#include "crash/log/widetext.h"
#include "crash/core/throwcapture.h"
#include "sys/programthread.h"

namespace quorvel::crash {
namespace {

constexpr std::size_t kEntrySize = 96 * 1024;
constexpr std::size_t kPathsSize = 64 * 1024;
// A pending file larger than this is no report of ours; it is dropped.
constexpr std::uint64_t kMaxPending = 1u << 20;
// Stack left for the filter after a stack overflow of the installing thread.
constexpr ULONG kStackGuarantee = 64 * 1024;

// Everything the filter uses, prepared by Install.
struct Prepared {
  HANDLE pending = INVALID_HANDLE_VALUE;
  std::wstring pending_path;
  char application[512] = {};
  std::uintptr_t executable_base = 0;
  char entry[kEntrySize] = {};
  char paths[kPathsSize] = {};  // the module map's paths
  ModuleMap modules;
  LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
  void (*previous_abort)(int) = SIG_DFL;
  bool installed = false;
};

Prepared g;
// The thread that writes the report (0: none yet), and whether it is done.
std::atomic<DWORD> g_reporter{0};
std::atomic<bool> g_written{false};
// How long another failing thread waits for the report being written: far
// longer than the write takes.
constexpr DWORD kWaitForReportMilliseconds = 20000;
constexpr DWORD kWaitForEndMilliseconds = 5000;

const char* ExceptionName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION (invalid memory access)";
    case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR (page could not be read in)";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "EXCEPTION_DATATYPE_MISALIGNMENT (misaligned access)";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED (array bounds)";
    case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW (stack overflow)";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION (illegal instruction)";
    case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION (privileged instruction)";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO (integer division by zero)";
    case EXCEPTION_INT_OVERFLOW: return "EXCEPTION_INT_OVERFLOW (integer overflow)";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "EXCEPTION_FLT_DIVIDE_BY_ZERO (floating-point division by zero)";
    case EXCEPTION_FLT_INVALID_OPERATION: return "EXCEPTION_FLT_INVALID_OPERATION (floating-point error)";
    case EXCEPTION_FLT_OVERFLOW: return "EXCEPTION_FLT_OVERFLOW (floating-point overflow)";
    case EXCEPTION_FLT_UNDERFLOW: return "EXCEPTION_FLT_UNDERFLOW (floating-point underflow)";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION: return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
    default: return "structured exception";
  }
}

// The common tail of both reports: time, thread, application, raw stack.
void AppendProcessFacts(FixedText& text) {
  SYSTEMTIME now{};
  ::GetSystemTime(&now);
  text << "Date and time: ";
  text.Number(now.wYear) << "-";
  text.Number(now.wMonth, 10, 2) << "-";
  text.Number(now.wDay, 10, 2) << " ";
  text.Number(now.wHour, 10, 2) << ":";
  text.Number(now.wMinute, 10, 2) << ":";
  text.Number(now.wSecond, 10, 2) << " UTC\n";
  text << "Thread id: ";
  text.Number(::GetCurrentThreadId()) << "\n";
  text << "Process id: ";
  text.Number(::GetCurrentProcessId()) << "\n";
  text << "Application: " << g.application << "\n";
  text << "Executable loaded at: ";
  text.Hex(g.executable_base) << "\n";
  RawStack stack;
  CaptureAllFrames(stack);
  g.modules.Read(g.paths, sizeof g.paths);
  AppendFramesAndModules(text, stack, g.modules);
}

void WritePending(std::size_t size) {
  DWORD written = 0;
  const char* data = g.entry;
  while (size > 0 && ::WriteFile(g.pending, data, static_cast<DWORD>(size), &written, nullptr) && written > 0) {
    data += written;
    size -= written;
  }
}

// Whether the calling thread is the one to write the report. Any other
// thread that fails meanwhile waits here until that report is written (or
// kWaitForReport has passed), so that its failure cannot end the process
// under the write; the first failure then ends it.
bool TakeTheReport() {
  const DWORD self = ::GetCurrentThreadId();
  DWORD none = 0;
  if (g_reporter.compare_exchange_strong(none, self)) return true;
  if (none == self) return false;  // this thread failed again inside its own report
  for (DWORD waited = 0; waited < kWaitForReportMilliseconds && !g_written.load(); waited += 10) ::Sleep(10);
  // Written: the writer's failure ends the process in a moment; this thread
  // lets it, rather than race it with its own.
  if (g_written.load()) ::Sleep(kWaitForEndMilliseconds);
  return false;
}

// After the report: the system's own handling goes on, so that Windows Error
// Reporting records the crash (event log, LocalDumps) and ends the process
// with the exception's code, without its "stopped working" dialog.
LONG LetTheSystemHandle() {
  ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX);
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI OnFatalException(EXCEPTION_POINTERS* pointers) {
  if (!TakeTheReport()) return LetTheSystemHandle();
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  FixedText text(g.entry, sizeof g.entry);
  text << "Fatal exception: " << ExceptionName(record.ExceptionCode) << ", code ";
  text.Hex(record.ExceptionCode) << "\n";
  text << "Fault address: ";
  text.Hex(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress)) << "\n";
  if ((record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
      record.NumberParameters >= 2) {
    const ULONG_PTR kind = record.ExceptionInformation[0];
    text << "Access: " << (kind == 0 ? "read" : kind == 1 ? "write" : "execute") << " at ";
    text.Hex(record.ExceptionInformation[1]) << "\n";
  }
#if defined(_M_X64) || defined(__x86_64__)
  if (pointers->ContextRecord != nullptr) {
    text << "Instruction pointer: ";
    text.Hex(pointers->ContextRecord->Rip) << "\n";
    text << "Stack pointer: ";
    text.Hex(pointers->ContextRecord->Rsp) << "\n";
  }
#endif
  AppendProcessFacts(text);
  WritePending(text.Size());
  g_written.store(true);
  return LetTheSystemHandle();
}

// abort(): the C run time raises SIGABRT, then ends the process with code 3.
void OnAbort(int) {
  if (!TakeTheReport()) return;
  FixedText text(g.entry, sizeof g.entry);
  text << "Fatal signal: SIGABRT (abort)\n";
  AppendProcessFacts(text);
  WritePending(text.Size());
  g_written.store(true);
}

// Every thread the program starts keeps stack for the filter after a stack
// overflow, as the installing thread does.
void OnThreadStarted() noexcept {
  ULONG guarantee = kStackGuarantee;
  ::SetThreadStackGuarantee(&guarantee);
}

// Moves the pending reports of processes that have ended into the log.
void TakePendingReports(const std::string& log_path) {
  const std::wstring pattern = Wide(log_path + ".fatal-*");
  const std::size_t name_start = log_path.find_last_of("/\\") + 1;  // npos + 1 == 0
  const std::wstring folder = Wide(log_path.substr(0, name_start));
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      names.push_back(folder + found.cFileName);
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  const CrashLog log(log_path);
  for (const std::wstring& name : names) {
    // No sharing: a running instance holds its own file, and this fails.
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    LARGE_INTEGER size{};
    std::string text;
    if (::GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
        static_cast<std::uint64_t>(size.QuadPart) <= kMaxPending) {
      text.resize(static_cast<std::size_t>(size.QuadPart));
      DWORD read = 0;
      if (!::ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
      text.resize(read);
    }
    // A report that cannot be added yet stays for the next start.
    if (!text.empty() && !log.Append(text)) {
      FILE_DISPOSITION_INFO keep{FALSE};
      ::SetFileInformationByHandle(file, FileDispositionInfo, &keep, sizeof keep);
    }
    ::CloseHandle(file);
  }
}

}  // namespace

void FatalSignals::Install(const std::string& log_path, const std::string& application) {
  if (g.installed) return;
  TakePendingReports(log_path);
  const std::size_t app_size = std::min(application.size(), sizeof g.application - 1);
  std::memcpy(g.application, application.data(), app_size);
  g.application[app_size] = '\0';
  g.pending_path = Wide(log_path + ".fatal-" + std::to_string(::GetCurrentProcessId()));
  g.pending = ::CreateFileW(g.pending_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g.pending == INVALID_HANDLE_VALUE) return;
  g.executable_base = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
  // Loads what the stack walk needs now, not in the filter.
  RawStack warm_up;
  CaptureAllFrames(warm_up);
  g_reporter.store(0);
  g_written.store(false);
  OnThreadStarted();
  sys::SetThreadHooks({&OnThreadStarted, nullptr});
  g.previous_filter = ::SetUnhandledExceptionFilter(OnFatalException);
  g.previous_abort = std::signal(SIGABRT, OnAbort);
  g.installed = true;
}

void FatalSignals::Remove() {
  if (!g.installed) return;
  ::SetUnhandledExceptionFilter(g.previous_filter);
  sys::SetThreadHooks({});
  std::signal(SIGABRT, g.previous_abort == SIG_ERR ? SIG_DFL : g.previous_abort);
  ::CloseHandle(g.pending);
  ::DeleteFileW(g.pending_path.c_str());
  g.pending = INVALID_HANDLE_VALUE;
  g.pending_path.clear();
  g.installed = false;
}

}  // namespace quorvel::crash
