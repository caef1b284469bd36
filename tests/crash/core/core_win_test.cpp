// The report's Windows files, in a Windows process: the fatal exception
// path, modules and machine, throw capture through the wrapped runtime, the
// process, restart. Cases that need another process (a fatal fault, a
// restart) start this same program with a role as its first argument; see
// main() at the end. (The crash log's tests are tests/crash/log's, built for
// both systems.)
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "crash/log/crashlog.h"
#include "crash/core/process.h"
#include "crash/core/throwhook.h"
#include "crash/core/fatalsignal.h"
#include "crash/log/fileio.h"
#include "crash/log/widetext.h"
#include "crash/core/report.h"
#include "crash/core/restart.h"
#include "crash/core/symboliser.h"
#include "crash/core/systeminfo.h"
#include "crash/core/throwcapture.h"
#include "sys/programthread.h"
#include "../log/numberedreports.h"
#include "../log/testfiles.h"
#include "support/copiedprogram_win32.h"

namespace quorvel::crash {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;
using test::TempDir;

std::wstring SelfPath() {
  wchar_t path[32768];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, 32768);
  return std::wstring(path, n);
}

std::wstring Quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

// This program again, with a role and its arguments (none with quotes).
struct Child final {
  PROCESS_INFORMATION info{};
  bool started = false;

  Child(const std::vector<std::wstring>& arguments, const wchar_t* directory = nullptr, WORD show = 0xffff) {
    std::wstring line = Quoted(SelfPath());
    for (const std::wstring& argument : arguments) line += L" " + Quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (show != 0xffff) {
      startup.dwFlags = STARTF_USESHOWWINDOW;
      startup.wShowWindow = show;
    }
    // CreateProcessW may write into the line it is given.
    command_line = line;
    started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &startup,
                               &info) != 0;
  }
  ~Child() {
    if (!started) return;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  DWORD Wait() const {
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(info.hProcess, &code);
    return code;
  }
  void Kill() const { ::TerminateProcess(info.hProcess, 99); }

  std::wstring command_line;
};

std::wstring Wide(const std::string& text) { return fs::path(text).wstring(); }

using test::ReportsOf;

// A real report of this system, kept for the symbolizer's test
// (tests/crash/symbolize_test.py) where scripts/test-wine.sh asks for it.
void KeepReport(const std::string& name, const std::string& log_text) {
  const char* folder = std::getenv("QUORVEL_KEEP_REPORTS");
  if (folder == nullptr || *folder == '\0') return;
  test::WriteFile(fs::path(folder) / (name + ".elf"), log_text);
}

// The names in a folder.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A fault kills the child with the exception's code, its report already in
// the log, in the log's format; no other file is left beside the log.
TEST(FatalPathWin, FaultIsInTheLogBeforeTheProcessEnds) {
  const struct {
    const wchar_t* fault;
    DWORD exit_code;
    const char* expected;
  } kCases[] = {
      {L"write", EXCEPTION_ACCESS_VIOLATION, "Fatal exception: EXCEPTION_ACCESS_VIOLATION"},
      {L"divide", EXCEPTION_INT_DIVIDE_BY_ZERO, "Fatal exception: EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {L"trap", EXCEPTION_ILLEGAL_INSTRUCTION, "Fatal exception: EXCEPTION_ILLEGAL_INSTRUCTION"},
      {L"overflow", EXCEPTION_STACK_OVERFLOW, "Fatal exception: EXCEPTION_STACK_OVERFLOW"},
      {L"abort", 3, "Fatal signal: SIGABRT (abort)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(fs::path(c.fault).string());
    TempDir dir;
    const std::string log_path = (dir / "q.elf").string();
    ASSERT_TRUE(CrashLog(log_path).Append("an earlier report"));
    const Child child({L"--fault", Wide(log_path), c.fault});
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.Wait(), c.exit_code);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"q.elf"});
    const std::string log = ReadFile(log_path);
    const auto reports = LogFormat::Reports(log);
    ASSERT_EQ(reports.size(), 2u) << log;
    const std::string report(reports[1]);
    EXPECT_NE(report.find(c.expected), std::string::npos) << report;
    EXPECT_NE(report.find("Application: crash probe 3.0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Raw call stack"), std::string::npos) << report;
    // Frames by module and offset, the executable first in the module list.
    EXPECT_NE(report.find("]+0x"), std::string::npos) << report;
    EXPECT_NE(report.find("\n  [0] 0x"), std::string::npos) << report;
    EXPECT_NE(report.find("crashcore_win_tests.exe\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("  0x0000000000000000"), std::string::npos) << "a zero frame: " << report;
    if (c.exit_code == EXCEPTION_ACCESS_VIOLATION) {
      EXPECT_NE(report.find("Access: write at 0x0000000000000010\n"), std::string::npos) << report;
      KeepReport("windows-fatal", report);
    }
  }
}

// The filter is there wherever the program runs: also where its log cannot
// be written, the crash goes on to Windows Error Reporting.
TEST(FatalPathWin, FilterIsInstalledAlsoWhereTheLogCannotBeWritten) {
  TempDir dir;
  for (const std::string& log_path : {(dir / "missing folder" / "q.elf").string(), std::string()}) {
    SCOPED_TRACE(log_path);
    // The run time's own filter out of the way: only ours can be found.
    const LPTOP_LEVEL_EXCEPTION_FILTER before = ::SetUnhandledExceptionFilter(nullptr);
    FatalSignals::Install(log_path, "nowhere");
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = ::SetUnhandledExceptionFilter(nullptr);
    ::SetUnhandledExceptionFilter(filter);
    FatalSignals::Remove();
    ::SetUnhandledExceptionFilter(before);
    EXPECT_NE(filter, nullptr);
    EXPECT_TRUE(Names(dir.Path()).empty());
  }
}

// Two threads faulting at once: the first report is written to its end
// while the second waits; then the process ends with the fault's code.
// Ten runs, as the race is lost only now and then.
TEST(FatalPathWin, TwoThreadsFaultingAtOnceLeaveOneWholeReport) {
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    TempDir dir;
    const std::string log_path = (dir / "q.elf").string();
    const Child child({L"--fault", Wide(log_path), L"threads"});
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.Wait(), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    const std::string log = ReadFile(log_path);
    const auto reports = LogFormat::Reports(log);
    ASSERT_EQ(reports.size(), 1u) << log;
    EXPECT_NE(reports[0].find("Fatal exception: EXCEPTION_ACCESS_VIOLATION"), std::string_view::npos) << log;
    EXPECT_NE(reports[0].find("\nModules ("), std::string_view::npos) << "cut short: " << log;
  }
}

// A program thread keeps stack for the filter after its stack overflow, as
// the installing thread does: one of this program's own, overflowing in its
// body (as the serial port's writer would), and the report's symboliser,
// started by the report's own code and overflowing at its start.
TEST(FatalPathWin, StackOverflowOfAProgramThreadIsReported) {
  for (const wchar_t* fault : {L"thread-overflow", L"symboliser-overflow"}) {
    SCOPED_TRACE(Utf8(fault));
    TempDir dir;
    const std::string log_path = (dir / "q.elf").string();
    const Child child({L"--fault", Wide(log_path), fault});
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.Wait(), static_cast<DWORD>(EXCEPTION_STACK_OVERFLOW));
    const std::string log = ReadFile(log_path);
    const auto reports = LogFormat::Reports(log);
    ASSERT_EQ(reports.size(), 1u) << log;
    EXPECT_NE(reports[0].find("Fatal exception: EXCEPTION_STACK_OVERFLOW"), std::string_view::npos) << log;
    EXPECT_NE(reports[0].find("\nModules ("), std::string_view::npos) << "cut short: " << log;
  }
}

// After its report the filter hands the crash on to the system, so that
// Windows Error Reporting records it (event log, LocalDumps), and keeps
// the system's "stopped working" dialog away.
TEST(FatalPathWin, FilterHandsTheCrashOnToWindowsErrorReportingWithoutItsDialog) {
  TempDir dir;
  const std::string log_path = (dir / "q.elf").string();
  const UINT mode = ::GetErrorMode();
  ::SetErrorMode(mode & ~SEM_NOGPFAULTERRORBOX);
  FatalSignals::Install(log_path, "filter");
  const LPTOP_LEVEL_EXCEPTION_FILTER filter = ::SetUnhandledExceptionFilter(nullptr);
  ::SetUnhandledExceptionFilter(filter);
  ASSERT_NE(filter, nullptr);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  CONTEXT context{};
  EXCEPTION_POINTERS pointers{&record, &context};
  EXPECT_EQ(filter(&pointers), EXCEPTION_CONTINUE_SEARCH);
  EXPECT_NE(::GetErrorMode() & SEM_NOGPFAULTERRORBOX, 0u);
  FatalSignals::Remove();
  ::SetErrorMode(mode);
}

TEST(ModulesWin, ExecutableFirstWithBaseAndBuildIdThenSystemLibraries) {
  const auto modules = LoadedModules();
  ASSERT_FALSE(modules.empty());
  EXPECT_EQ(fs::path(modules[0].path), fs::path(SelfPath()));
  EXPECT_EQ(modules[0].base, reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)));
  // The link's build id (its CodeView record), as objdump -p prints it.
  EXPECT_TRUE(std::regex_match(modules[0].build_id, std::regex("[0-9a-f]{32}"))) << modules[0].build_id;
  const struct {
    const wchar_t* name;
  } kLibraries[] = {{L"ntdll.dll"}, {L"kernel32.dll"}};
  for (const auto& library : kLibraries) {
    SCOPED_TRACE(fs::path(library.name).string());
    const auto base = reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(library.name));
    bool found = false;
    for (const Module& module : modules) found = found || module.base == base;
    EXPECT_TRUE(found);
  }
  EXPECT_NE(FormatModules(modules).find(modules[0].path), std::string::npos);
}

TEST(ProcessorWin, CountAndMemoryComeFromTheSystem) {
  SYSTEM_INFO system{};
  ::GetNativeSystemInfo(&system);
  const std::string text = DescribeProcessor(Registers{});
  EXPECT_NE(text.find("CPU count: " + std::to_string(system.dwNumberOfProcessors) + "\n"), std::string::npos)
      << text;
  const std::size_t total = text.find("Memory total: ");
  ASSERT_NE(total, std::string::npos) << text;
  EXPECT_GT(std::atoll(text.c_str() + total + 14), 0) << text;
  EXPECT_NE(text.find("Process threads: "), std::string::npos) << text;
  EXPECT_EQ(text.find("Process threads: 0\n"), std::string::npos) << text;
}

__attribute__((noinline)) void ThrowFromHere() { throw 42; }

std::exception_ptr Caught(void (*thrower)()) {
  try {
    thrower();
  } catch (...) {
    return std::current_exception();
  }
  return {};
}

// The linker's --wrap sends the throw through our hook: the record starts
// in the throwing function and names the executable as its module.
TEST(ThrowCaptureWin, ThrowSiteStartsInTheThrowingFunction) {
  const std::uint64_t before = ThrowsRecorded();
  const auto failure = Caught(ThrowFromHere);
  EXPECT_GT(ThrowsRecorded(), before);
  const auto site = ThrowSiteOf(failure);
  ASSERT_TRUE(site.has_value()) << "no throw site recorded: is __cxa_throw wrapped?";
  ASSERT_GT(site->stack.count, 1u);
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(&ThrowFromHere);
  EXPECT_GT(site->stack.frames[0], start);
  EXPECT_LT(site->stack.frames[0], start + 128);
  EXPECT_TRUE(site->registers.valid);
  const auto frames = Symbolise(site->stack);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(fs::path(frames[0].module), fs::path(SelfPath()));
  EXPECT_EQ(frames[0].module_offset, site->stack.frames[0] - reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)));
  EXPECT_NE(FormatStack(frames).find("+0x"), std::string::npos);
}

// libstdc++ is linked statically, so --wrap reaches its own throws too.
TEST(ThrowCaptureWin, ThrowInsideTheStandardLibraryIsRecorded) {
  const auto failure = Caught([] {
    const std::vector<int> empty;
    static_cast<void>(empty.at(1));
  });
  ASSERT_TRUE(failure);
  EXPECT_TRUE(ThrowSiteOf(failure).has_value());
}

TEST(ThrowCaptureWin, MadeWithoutThrowRecordedAndDroppedWithTheObject) {
  const void* object = nullptr;
  {
    const auto failure = std::make_exception_ptr(std::runtime_error("made, not thrown"));
    EXPECT_TRUE(ThrowSiteOf(failure).has_value());
    object = platform::ThrownObject(failure);
  }
  EXPECT_FALSE(IsThrowRecorded(object));
}

// The whole report on Windows: every section, the throw site as module and
// offset lines, the system's own thread id.
TEST(ReportWin, TextHoldsEverySectionWithModuleOffsets) {
  ApplicationFacts application{"Quorvel", "3.0.0", "quorvel.exe -x", std::chrono::steady_clock::now(), ""};
  Report report(Caught(ThrowFromHere), application, /*on_gui_thread=*/false);
  const std::string text = report.Text();
  const std::string self = fs::path(SelfPath()).string();
  const std::string kExpected[] = {
      "Exception class: int\n", "Thread: background thread", ", id " + std::to_string(::GetCurrentThreadId()) + "\n",
      "Command line: quorvel.exe -x\n", "System: ", "Kernel: Windows NT ", "Call stack at the throw site:\n#0  0x", "(" + self + "+0x", "Modules\n",
      "ntdll.dll", "CPU count: ", "Registers at the throw site (approximate"};
  for (const std::string& expected : kExpected) EXPECT_NE(text.find(expected), std::string::npos) << expected << text;
  KeepReport("windows-exception", LogFormat::FormatEntry(text));
}

// A fixed moment, shown in local time with the offset that was applied: the
// local time minus the offset is the moment again.
TEST(ProcessWin, LocalTimeTextStatesTheOffsetItApplied) {
  // 2026-12-20 21:05:09.042 UTC.
  const std::chrono::system_clock::time_point when{std::chrono::milliseconds(1'797'800'709'042LL)};
  const std::string text = platform::LocalTimeText(when);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0, offset_hours = 0,
      offset_minutes = 0;
  char sign = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d (UTC%c%2d%2d)", &year, &month, &day, &hour,
                        &minute, &second, &millis, &sign, &offset_hours, &offset_minutes),
            10)
      << text;
  EXPECT_EQ(millis, 42) << text;
  const int offset = (sign == '-' ? -1 : 1) * (offset_hours * 60 + offset_minutes);
  const int local_minutes = ((day - 20) * 24 + hour) * 60 + minute;
  EXPECT_EQ(local_minutes - offset, 21 * 60 + 5) << text;
  EXPECT_EQ(second, 9) << text;
}

TEST(ProcessWin, LastErrorTextKeepsTheCodeAndTheSystemsWords) {
  ::SetLastError(ERROR_FILE_NOT_FOUND);
  const std::string text = platform::LastErrorText();
  EXPECT_NE(text.find("(error 2)"), std::string::npos) << text;
  EXPECT_GT(text.size(), std::string(" (error 2)").size()) << text;
}

// Ending after a restart runs no exit handler of the C run time.
TEST(ProcessWin, EndProcessEndsWithTheCodeAndNoExitHandlers) {
  TempDir dir;
  const fs::path marker = dir / "atexit-ran";
  const Child child({L"--end", marker.wstring()});
  ASSERT_TRUE(child.started);
  EXPECT_EQ(child.Wait(), 1u);
  EXPECT_FALSE(fs::exists(marker));
}

// The report's "Command line:" is the line the program was started with,
// as typed: a folder named with letters the ANSI code page lacks, and
// backslashes single, not the C run time's ANSI argv quoted again.
TEST(ProcessWin, CommandLineIsTheOneTypedWithItsLettersAndBackslashes) {
  TempDir dir;
  quorvel::test::CopiedProgram program(dir.Path() / L"M\u00fcller \u4e2d", L"quorvel probe.exe");
  const fs::path out = dir / "command-line.txt";
  ASSERT_TRUE(program.Run(L"--command-line " + Quoted(out.wstring()) + L" C:\\Users\\J\u00fcrgen\\x.txt \"two words\""));
  const std::wstring typed = program.CommandLine();
  EXPECT_EQ(program.ExitCode(), 0u);
  EXPECT_EQ(ReadFile(out), Utf8(typed));
  EXPECT_NE(ReadFile(out).find("\\Users\\J\xc3\xbcrgen\\x.txt"), std::string::npos);
}

// The new instance: this process's own command line, its start-up working
// directory (not the one it has now), its show request, and none of its
// handles.
// A new instance that ends before it says it runs: the old one is told so
// and goes on (Spawn gives -1), instead of ending at once.
TEST(RestartWin, NewInstanceThatDiesAtStartLeavesTheOldOneRunning) {
  const Child first({L"--restart-dies"});
  ASSERT_TRUE(first.started);
  EXPECT_EQ(first.Wait(), 10u) << "1: the old instance took a dead new one for running";
}

TEST(RestartWin, NewInstanceGetsCommandLineDirectoryAndShowRequestButNoHandle) {
  TempDir dir;
  const fs::path report = dir / "second.txt";
  const std::wstring event_name = L"quorvel-restart-test-" + std::to_wstring(::GetCurrentProcessId());
  const Child first({L"--restart-first", report.wstring(), L"an argument with blanks", event_name},
                    dir.Path().wstring().c_str(), SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(first.started);
  const DWORD second_pid = first.Wait();
  ASSERT_NE(second_pid, 0u);
  ASSERT_NE(second_pid, static_cast<DWORD>(-1));
  HANDLE second = ::OpenProcess(SYNCHRONIZE, FALSE, second_pid);
  if (second != nullptr) {
    ::WaitForSingleObject(second, INFINITE);
    ::CloseHandle(second);
  }
  std::wifstream in(report);
  std::wstring command_line, directory, show, event;
  std::getline(in, command_line);
  std::getline(in, directory);
  std::getline(in, show);
  std::getline(in, event);
  EXPECT_EQ(command_line, first.command_line);
  EXPECT_EQ(fs::path(directory), dir.Path());
  EXPECT_EQ(show, L"show " + std::to_wstring(SW_SHOWMINNOACTIVE));
  EXPECT_EQ(event, L"event not inherited");
}

// --- The roles of the child processes ---

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Recurse(int depth) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + pad[0];
}
#pragma GCC diagnostic pop

// The fatal path's start hook, and then, once armed, a stack overflow: the
// next program thread to start overflows its stack at its start, on
// whatever the fatal path's hook gave it.
void (*g_fatal_path_started)() noexcept = nullptr;
std::atomic<bool> g_overflow_armed{false};

void StartedThenOverflow() noexcept {
  if (g_fatal_path_started != nullptr) g_fatal_path_started();
  if (g_overflow_armed.exchange(false)) Recurse(0);
}

void ArmOverflowAtNextThreadStart() {
  const sys::ThreadHooks fatal_path = sys::CurrentThreadHooks();
  g_fatal_path_started = fatal_path.started;
  sys::SetThreadHooks({&StartedThenOverflow, fatal_path.ending});
  g_overflow_armed.store(true);
}

int Fault(const std::string& log_path, const std::wstring& fault) {
  FatalSignals::Install(log_path, "crash probe 3.0");
  if (fault == L"write") {
    volatile std::uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
  }
  if (fault == L"divide") {
    volatile int zero = 0;
    return 10 / zero;
  }
  if (fault == L"trap") __builtin_trap();
  if (fault == L"overflow") return Recurse(0);
  if (fault == L"abort") std::abort();
  if (fault == L"threads") {
    std::atomic<int> ready{0};
    const auto body = [&ready] {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      volatile std::uintptr_t address = 0x10;
      *reinterpret_cast<volatile int*>(address) = 1;
    };
    std::thread first = sys::StartProgramThread(body);
    std::thread second = sys::StartProgramThread(body);
    first.join();
    second.join();
  }
  if (fault == L"thread-overflow") sys::StartProgramThread([] { Recurse(0); }).join();
  if (fault == L"symboliser-overflow") {
    Report report(std::make_exception_ptr(std::runtime_error("symbolised")), ApplicationFacts{}, false);
    ArmOverflowAtNextThreadStart();
    report.StartCallStack();
    return static_cast<int>(report.CallStack().size() % 2);
  }
  return 1;
}

int RestartFirst(const std::wstring& report, const std::wstring& event_name) {
  const RestartPlan plan("ignored", 0, nullptr);
  // Away from the start-up directory, and holding an inheritable handle.
  ::SetCurrentDirectoryW(fs::temp_directory_path().wstring().c_str());
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE event = ::CreateEventW(&inheritable, TRUE, FALSE, event_name.c_str());
  ::SetEnvironmentVariableW(L"QUORVEL_RESTART_REPORT", report.c_str());
  ::SetEnvironmentVariableW(L"QUORVEL_RESTART_PARENT", std::to_wstring(::GetCurrentProcessId()).c_str());
  const int pid = plan.Spawn();
  ::CloseHandle(event);
  return pid < 0 ? 0 : pid;
}

// Writes the report's command line, as UTF-8 bytes, into `out`.
int WriteCommandLine(const std::wstring& out, int argc, char** argv) {
  test::WriteFile(fs::path(out), platform::CommandLine(argc, argv));
  return 0;
}

fs::path g_exit_marker;

int End(const std::wstring& marker) {
  g_exit_marker = marker;
  std::atexit([] { std::ofstream(g_exit_marker) << "ran\n"; });
  platform::EndProcess(1);
}

// The second instance: started with the first one's command line, so it
// recognises itself by the environment the first one left.
int RestartSecond(const std::wstring& report, const std::wstring& event_name) {
  // Up at once: the first instance waits for this word before it ends.
  RestartPlan::TakeReadyHandOver();
  RestartPlan::ReportReady();
  const DWORD parent = static_cast<DWORD>(std::wcstoul(_wgetenv(L"QUORVEL_RESTART_PARENT"), nullptr, 10));
  if (HANDLE first = ::OpenProcess(SYNCHRONIZE, FALSE, parent)) {
    ::WaitForSingleObject(first, INFINITE);
    ::CloseHandle(first);
  }
  // With the first instance gone, the event lives on only if it was inherited.
  HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, event_name.c_str());
  STARTUPINFOW startup{};
  ::GetStartupInfoW(&startup);
  wchar_t directory[32768];
  const DWORD n = ::GetCurrentDirectoryW(32768, directory);
  std::wofstream out{fs::path(report)};
  out << ::GetCommandLineW() << L"\n" << std::wstring(directory, n) << L"\n";
  if ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0) {
    out << L"show " << startup.wShowWindow << L"\n";
  } else {
    out << L"no show request\n";
  }
  out << (event == nullptr ? L"event not inherited" : L"event inherited") << L"\n";
  return 0;
}

}  // namespace
}  // namespace quorvel::crash

int main(int argc, char** argv) {
  using namespace quorvel::crash;
  int wide_count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &wide_count);
  const std::wstring role = wide_count > 1 ? wide[1] : L"";
  const auto narrow = [&](int i) { return std::filesystem::path(wide[i]).string(); };
  if (role == L"--fault" && wide_count == 4) return Fault(narrow(2), wide[3]);
  if (role == L"--end" && wide_count == 3) return End(wide[2]);
  if (role == L"--restart-dies" && wide_count == 2) {
    // The second instance (started with this command line) ends at once.
    if (_wgetenv(L"QUORVEL_RESTART_PARENT") != nullptr) return 5;
    ::SetEnvironmentVariableW(L"QUORVEL_RESTART_PARENT", L"1");
    const RestartPlan plan("ignored", 0, nullptr);
    std::string why;
    const int pid = plan.Spawn({}, &why);
    return pid < 0 && why == "the new instance ended at its start" ? 10 : 1;
  }
  if (role == L"--command-line" && wide_count >= 3) return WriteCommandLine(wide[2], argc, argv);
  if (role == L"--restart-first" && wide_count == 5) {
    if (_wgetenv(L"QUORVEL_RESTART_PARENT") != nullptr) return RestartSecond(wide[2], wide[4]);
    return RestartFirst(wide[2], wide[4]);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
