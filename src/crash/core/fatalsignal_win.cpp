// The fatal path on Windows: an unhandled exception filter (access
// violation, stack overflow, illegal instruction, division by zero and the
// other structured exceptions no handler took) and SIGABRT of the C run
// time. The filter may run in a damaged process (a corrupt heap, a lock of
// the loader or of the C run time held by the failing thread), so it calls
// nothing that takes the heap or a lock of the process: it formats into
// buffers prepared at installation and adds the report at the log's end
// through the system's file calls alone (the log opened by NtCreateFile
// with the NT path prepared at installation, as CreateFileW would build
// that path on the heap; the writers' lock of fileio_win.cpp taken,
// with a bounded number of tries). The log's pruning is left to the next
// rewrite, which keeps the newest reports again. Then the filter hands
// the exception on to the system (Windows Error Reporting without its
// dialog), which ends the process with the exception's code. One report
// per process: a thread failing while it is written waits.
//
// Earlier versions left a report in "<log>.fatal-<process id>" beside the
// log for the next start; Install still moves such files into the log.
#include "crash/core/fatalsignal.h"

#include <windows.h>
// windows.h first: winternl.h needs its types.
#include <winternl.h>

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

using NtCreateFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                              PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
constexpr ULONG kOpenReparsePoint = 0x00200000;  // FILE_OPEN_REPARSE_POINT
constexpr ULONG kNonDirectoryFile = 0x00000040;  // FILE_NON_DIRECTORY_FILE
// Tries at the writers' lock, 10 ms apart: a writer holds it for
// milliseconds; after that the report goes at the log's end without it.
constexpr int kLockTries = 200;
constexpr DWORD kLockOffsetLow = 0xfffffffe;  // as fileio_win.cpp's lock
constexpr DWORD kLockOffsetHigh = 0x7fffffff;

// Everything the filter uses, prepared by Install.
struct Prepared {
  std::wstring nt_path;  // \??\C:\...\quorvel.elf; empty: no log
  UNICODE_STRING nt_name{};
  NtCreateFileFunction nt_create_file = nullptr;
  char* tail = nullptr;  // LogFormat::kMaxTail bytes, for the log's end
  char application[512] = {};
  std::uintptr_t executable_base = 0;
  LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
  void (*previous_abort)(int) = SIG_DFL;
  bool installed = false;
};

// The filter's large buffers, apart from Prepared and all zeros, so that
// they are initialised at compile time into the image's zero pages: the
// system gives such a page to the process when the filter first writes it
// (no heap, no lock), and none is private memory until then. Inside
// Prepared they were not: its std::wstring points into itself, so the
// compiler initialises Prepared at start-up, writing zeros over every page
// of it (or, made constinit, carries all of it in the file's .data).
struct Buffers {
  char entry[kEntrySize] = {};
  char paths[kPathsSize] = {};  // the module map's paths
  ModuleMap modules;
};

Prepared g;
constinit Buffers g_buffers;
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
  g_buffers.modules.Read(g_buffers.paths, sizeof g_buffers.paths);
  AppendFramesAndModules(text, stack, g_buffers.modules);
}

bool WriteAllOf(HANDLE file, const char* data, std::size_t size) {
  DWORD written = 0;
  while (size > 0 && ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written > 0) {
    data += written;
    size -= written;
  }
  return size == 0;
}

// The entry at the log's end, where the log is ours: a regular file, empty
// or holding a report of ours in its last kMaxTail bytes.
void AppendToLog(std::size_t size) {
  if (g.nt_create_file == nullptr || g.nt_path.empty()) return;
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.ObjectName = &g.nt_name;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK status{};
  HANDLE file = nullptr;
  if (g.nt_create_file(&file, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &attributes, &status, nullptr,
                       FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN_IF,
                       FILE_SYNCHRONOUS_IO_NONALERT | kNonDirectoryFile | kOpenReparsePoint, nullptr, 0) < 0) {
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(file);
    return;
  }
  OVERLAPPED range{};
  range.Offset = kLockOffsetLow;
  range.OffsetHigh = kLockOffsetHigh;
  bool locked = false;
  for (int i = 0; i < kLockTries && !locked; ++i) {
    locked = ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range) != 0;
    if (!locked) ::Sleep(10);
  }
  LARGE_INTEGER end{};
  if (::GetFileSizeEx(file, &end)) {
    const auto total = static_cast<std::uint64_t>(end.QuadPart);
    const std::uint64_t from = total > LogFormat::kMaxTail ? total - LogFormat::kMaxTail : 0;
    std::size_t read = 0;
    while (read < total - from) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(from + read);
      at.OffsetHigh = static_cast<DWORD>((from + read) >> 32);
      DWORD n = 0;
      if (!::ReadFile(file, g.tail + read, static_cast<DWORD>(total - from - read), &n, &at) || n == 0) break;
      read += n;
    }
    const std::string_view tail(g.tail, read);
    const bool ours = total == 0 || LogFormat::KeptStart(tail, 1) < tail.size();
    LARGE_INTEGER zero{};
    if (ours && ::SetFilePointerEx(file, zero, nullptr, FILE_END)) {
      // A last report cut short before its newline: the new one starts a line.
      if (!tail.empty() && tail.back() != '\n') WriteAllOf(file, "\n", 1);
      if (WriteAllOf(file, g_buffers.entry, size)) ::FlushFileBuffers(file);
    }
  }
  if (locked) ::UnlockFileEx(file, 0, 1, 0, &range);
  ::CloseHandle(file);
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
  FixedText text(g_buffers.entry, sizeof g_buffers.entry);
  text << LogFormat::kSeparator << "\n";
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
  AppendToLog(text.Size());
  g_written.store(true);
  return LetTheSystemHandle();
}

// abort(): the C run time raises SIGABRT, then ends the process with code 3.
void OnAbort(int) {
  if (!TakeTheReport()) return;
  FixedText text(g_buffers.entry, sizeof g_buffers.entry);
  text << LogFormat::kSeparator << "\n";
  text << "Fatal signal: SIGABRT (abort)\n";
  AppendProcessFacts(text);
  AppendToLog(text.Size());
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

namespace {

// The NT path of `path` (\??\C:\..., \??\UNC\server\...), which
// NtCreateFile takes as it is.
std::wstring NtPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  std::wstring full(32768, L'\0');
  const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return {};
  full.resize(n);
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return L"\\??\\" + full.substr(4);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

}  // namespace

// Always installed: without a log to write to, the crash still goes on to
// Windows Error Reporting without the system's dialog.
void FatalSignals::Install(const std::string& log_path, const std::string& application) {
  if (g.installed) return;
  if (!log_path.empty()) TakePendingReports(log_path);
  const std::size_t app_size = std::min(application.size(), sizeof g.application - 1);
  std::memcpy(g.application, application.data(), app_size);
  g.application[app_size] = '\0';
  g.nt_path = log_path.empty() ? std::wstring() : NtPath(log_path);
  g.nt_name.Buffer = g.nt_path.data();
  g.nt_name.Length = static_cast<USHORT>(g.nt_path.size() * sizeof(wchar_t));
  g.nt_name.MaximumLength = g.nt_name.Length;
  if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
    g.nt_create_file =
        reinterpret_cast<NtCreateFileFunction>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtCreateFile")));
  }
  if (g.tail == nullptr) {
    // Reserved and committed now; the pages are given only when touched.
    g.tail = static_cast<char*>(::VirtualAlloc(nullptr, LogFormat::kMaxTail, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  }
  if (g.tail == nullptr) g.nt_path.clear();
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
  g.nt_path.clear();
  g.nt_name = UNICODE_STRING{};
  g.installed = false;
}

}  // namespace quorvel::crash
