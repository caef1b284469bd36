// The crash reporter's Windows files, in a Windows process. Cases that need
// another process (writers at once, a writer killed, a fatal fault, a
// restart) start this same program with a role as its first argument; see
// main() at the end.
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/crash/crashlog.h"
#include "app/crash/crashplatform.h"
#include "app/crash/fatalsignal.h"
#include "app/crash/fileio.h"
#include "app/crash/report.h"
#include "app/crash/restart.h"
#include "app/crash/symboliser.h"
#include "app/crash/systeminfo.h"
#include "app/crash/throwcapture.h"
#include "../numberedreports.h"

namespace quorvel::app::crash {
namespace {

namespace fs = std::filesystem;

class TempDir final {
public:
  TempDir() {
    std::random_device seed;
    path_ = fs::temp_directory_path() / ("crashwin-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                         std::to_string(seed()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& Path() const { return path_; }

private:
  fs::path path_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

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

using test::Complete;
using test::NumberedReport;
using test::NumberOf;
using test::ReportsOf;

TEST(CrashLogWin, PathForExecutableTakesBackslashFolders) {
  const struct {
    const char* executable;
    const char* log;
  } kCases[] = {
      {"C:\\Tools\\quorvel.exe", "C:\\Tools\\quorvel.elf"},
      {"C:\\Tools\\TOOL.V2.EXE", "C:\\Tools\\TOOL.V2.elf"},
      {"C:\\Tools.d\\quorvel", "C:\\Tools.d\\quorvel.elf"},
      {"D:\\q\\.hidden", "D:\\q\\.hidden.elf"},
      {"C:/mixed\\q.d/quorvel", "C:/mixed\\q.d/quorvel.elf"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(CrashLog::PathForExecutable(c.executable), c.log);
  }
}

TEST(CrashLogWin, HoldsAtMost32ReportsAcrossRunsOldestDropped) {
  TempDir dir;
  const std::string path = (dir / "quorvel.elf").string();
  for (int i = 1; i <= 40; ++i) {
    ASSERT_TRUE(CrashLog(path).Append(NumberedReport(i)));
    const std::string log = ReadFile(path);
    const auto reports = LogFormat::Reports(log);
    ASSERT_EQ(reports.size(), std::min<std::size_t>(i, 32));
    EXPECT_EQ(NumberOf(reports.front()), std::max(1, i - 31));
    EXPECT_EQ(NumberOf(reports.back()), i);
  }
  EXPECT_FALSE(fs::exists(dir / "quorvel.elf.tmp"));
}

TEST(CrashLogWin, HugeOrForeignLogIsReadOnlyFromItsTailsFirstSeparator) {
  TempDir dir;
  const fs::path path = dir / "q.elf";
  std::string huge(3 * LogFormat::kMaxTail, 'j');
  for (std::size_t i = 100; i < huge.size(); i += 100) huge[i] = '\n';
  huge.back() = '\n';
  huge += LogFormat::FormatEntry(NumberedReport(1)) + LogFormat::FormatEntry(NumberedReport(2));
  WriteFile(path, huge);
  ASSERT_TRUE(CrashLog(path.string()).Append(NumberedReport(3)));
  const auto reports = ReportsOf(ReadFile(path));
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(NumberOf(reports[0]), 1);
  EXPECT_EQ(ReadFile(path).rfind(LogFormat::kSeparator, 0), 0u);
}

TEST(CrashLogWin, UnwritableLocationFailsWithoutHarm) {
  TempDir dir;
  fs::create_directories(dir / "folder.elf");
  const std::string kPaths[] = {(dir / "no-such-folder" / "q.elf").string(),
                                // The log's name taken by a folder: the rename cannot replace it.
                                (dir / "folder.elf").string()};
  for (const std::string& path : kPaths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(CrashLog(path).Append("lost report"));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
}

bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// libstdc++ has no fs::create_symlink on Windows.
bool Symlink(const fs::path& target, const fs::path& link) {
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  return ::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), kUnprivileged) != 0;
}

// The fixed names beside the log are never followed as links (reparse
// points), so a link planted there cannot make the writer overwrite another
// file.
TEST(CrashLogWin, LinksPlantedAtTheFixedNamesAreNotFollowed) {
  TempDir dir;
  const CrashLog log((dir / "q.elf").string());
  WriteFile(dir / "victim", "precious\n");
  ASSERT_TRUE(Symlink(dir / "victim", log.TempPath())) << ::GetLastError();
  EXPECT_TRUE(log.Append("report one"));
  EXPECT_EQ(ReadFile(dir / "victim"), "precious\n");
  EXPECT_EQ(ReportsOf(ReadFile(log.Path())).size(), 1u);

  // Wine follows a link at opening whatever the flags say, and shows no
  // reparse point: the lock's half holds on Windows only.
  if (UnderWine()) return;
  fs::remove(log.LockPath());
  ASSERT_TRUE(Symlink(dir / "victim", log.LockPath())) << ::GetLastError();
  EXPECT_FALSE(log.Append("report two"));
  EXPECT_EQ(ReadFile(dir / "victim"), "precious\n");
  EXPECT_EQ(ReportsOf(ReadFile(log.Path())).size(), 1u);
}

// The lock is owned by the handle: a second handle of the same process is
// refused while the first holds it, and gets it once it is released.
TEST(FileLockWin, SecondHandleWaitsForTheFirst) {
  TempDir dir;
  const std::string lock_path = (dir / "q.elf.lock").string();
  const FileDescriptor first(OpenLockFile(lock_path.c_str()));
  const FileDescriptor second(OpenLockFile(lock_path.c_str()));
  ASSERT_TRUE(first.Valid());
  ASSERT_TRUE(second.Valid());
  ASSERT_TRUE(LockWholeFile(first.Get(), /*wait=*/false));
  EXPECT_FALSE(LockWholeFile(second.Get(), /*wait=*/false));
  UnlockWholeFile(first.Get());
  EXPECT_TRUE(LockWholeFile(second.Get(), /*wait=*/false));
  EXPECT_FALSE(LockWholeFile(first.Get(), /*wait=*/false));
}

// Four processes writing at once: none of their reports may be lost.
TEST(CrashLogWin, ConcurrentWritersLoseNoReport) {
  constexpr int kWriters = 4;
  constexpr int kEach = 8;  // 4 x 8 = 32: exactly what the log holds
  for (int round = 0; round < 3; ++round) {
    TempDir dir;
    const std::string path = (dir / "q.elf").string();
    std::vector<std::unique_ptr<Child>> children;
    for (int w = 0; w < kWriters; ++w) {
      children.push_back(std::make_unique<Child>(
          std::vector<std::wstring>{L"--writer", Wide(path), std::to_wstring(w * 100), std::to_wstring(kEach)}));
      ASSERT_TRUE(children.back()->started);
    }
    for (const auto& child : children) EXPECT_EQ(child->Wait(), 0u);
    std::set<int> numbers;
    for (const auto& report : ReportsOf(ReadFile(path))) numbers.insert(NumberOf(report));
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kWriters * kEach)) << "round " << round;
  }
}

// A writer killed at any moment leaves a log of whole reports, none lost.
TEST(CrashLogWin, WriterKilledMidWriteLeavesAReadableLog) {
  TempDir dir;
  const std::string path = (dir / "q.elf").string();
  std::mt19937 random(42);
  int previous_count = 0;
  for (int round = 0; round < 10; ++round) {
    const Child writer({L"--writer", Wide(path), L"0", L"0"});
    ASSERT_TRUE(writer.started);
    ::Sleep(std::uniform_int_distribution<DWORD>(5, 60)(random));
    writer.Kill();
    writer.Wait();
    const auto reports = ReportsOf(ReadFile(path));
    for (const auto& report : reports) EXPECT_TRUE(Complete(report)) << "round " << round;
    EXPECT_GE(static_cast<int>(reports.size()), previous_count) << "reports were lost";
    previous_count = static_cast<int>(reports.size());
  }
  ASSERT_TRUE(CrashLog(path).Append(NumberedReport(999)));
  EXPECT_EQ(NumberOf(ReportsOf(ReadFile(path)).back()), 999);
}

// A fault kills the child with the exception's code; the report it wrote
// reaches the log at the next installation, in the log's format.
TEST(FatalPathWin, FaultIsReportedAtTheNextStart) {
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
    EXPECT_EQ(ReportsOf(ReadFile(log_path)).size(), 1u) << "the filter wrote into the log itself";

    FatalSignals::Install(log_path, "taker");
    FatalSignals::Remove();
    const std::string log = ReadFile(log_path);
    const auto reports = LogFormat::Reports(log);
    ASSERT_EQ(reports.size(), 2u) << log;
    const std::string report(reports[1]);
    EXPECT_NE(report.find(c.expected), std::string::npos) << report;
    EXPECT_NE(report.find("Application: crash probe 3.0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Raw call stack"), std::string::npos) << report;
    if (c.exit_code == EXCEPTION_ACCESS_VIOLATION) {
      EXPECT_NE(report.find("Access: write at 0x0000000000000010\n"), std::string::npos) << report;
    }
    // Taken once: no pending file is left, a later start adds nothing.
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      EXPECT_EQ(entry.path().filename().string().find(".fatal-"), std::string::npos) << entry.path();
    }
    FatalSignals::Install(log_path, "taker");
    FatalSignals::Remove();
    EXPECT_EQ(ReportsOf(ReadFile(log_path)).size(), 2u);
  }
}

// The pending file of a running instance is its own: another instance's
// start leaves it alone.
TEST(FatalPathWin, RunningInstancesPendingFileIsLeftAlone) {
  TempDir dir;
  const std::string log_path = (dir / "q.elf").string();
  FatalSignals::Install(log_path, "running");
  const Child other({L"--take", Wide(log_path)});
  ASSERT_TRUE(other.started);
  EXPECT_EQ(other.Wait(), 0u);
  const fs::path own = dir / ("q.elf.fatal-" + std::to_string(::GetCurrentProcessId()));
  EXPECT_TRUE(fs::exists(own));
  EXPECT_FALSE(fs::exists(log_path));
  FatalSignals::Remove();
  EXPECT_FALSE(fs::exists(own));
}

TEST(ModulesWin, ExecutableFirstWithBaseAndImageKeyThenSystemLibraries) {
  const auto modules = LoadedModules();
  ASSERT_FALSE(modules.empty());
  EXPECT_EQ(fs::path(modules[0].path), fs::path(SelfPath()));
  EXPECT_EQ(modules[0].base, reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr)));
  EXPECT_GE(modules[0].build_id.size(), 9u);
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
  EXPECT_FALSE(platform::IsThrowRecorded(object));
}

// The whole report on Windows: every section, the throw site as module and
// offset lines, the system's own thread id.
TEST(ReportWin, TextHoldsEverySectionWithModuleOffsets) {
  ApplicationFacts application{"Quorvel", "3.0.0", "quorvel.exe -x", std::chrono::steady_clock::now()};
  Report report(Caught(ThrowFromHere), application, /*on_gui_thread=*/false);
  const std::string text = report.Text();
  const std::string self = fs::path(SelfPath()).string();
  const std::string kExpected[] = {
      "Exception class: int\n", "Thread: background thread", ", id " + std::to_string(::GetCurrentThreadId()) + "\n",
      "Command line: quorvel.exe -x\n", "Call stack at the throw site:\n#0  0x", "(" + self + "+0x", "Modules\n",
      "ntdll.dll", "CPU count: ", "Registers at the throw site (approximate"};
  for (const std::string& expected : kExpected) EXPECT_NE(text.find(expected), std::string::npos) << expected << text;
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

// The new instance: this process's own command line, its start-up working
// directory (not the one it has now), its show request, and none of its
// handles.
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

int Writer(const std::string& path, int first, int count) {
  bool ok = true;
  for (int i = 0; count == 0 || i < count; ++i) {
    ok = CrashLog(path).Append(NumberedReport(first + i, count == 0 ? 50000 : 0)) && ok;
  }
  return ok ? 0 : 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Recurse(int depth) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + pad[0];
}
#pragma GCC diagnostic pop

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

fs::path g_exit_marker;

int End(const std::wstring& marker) {
  g_exit_marker = marker;
  std::atexit([] { std::ofstream(g_exit_marker) << "ran\n"; });
  platform::EndProcess(1);
}

// The second instance: started with the first one's command line, so it
// recognises itself by the environment the first one left.
int RestartSecond(const std::wstring& report, const std::wstring& event_name) {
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
}  // namespace quorvel::app::crash

int main(int argc, char** argv) {
  using namespace quorvel::app::crash;
  int wide_count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &wide_count);
  const std::wstring role = wide_count > 1 ? wide[1] : L"";
  const auto narrow = [&](int i) { return std::filesystem::path(wide[i]).string(); };
  if (role == L"--writer" && wide_count == 5) {
    return Writer(narrow(2), std::stoi(wide[3]), std::stoi(wide[4]));
  }
  if (role == L"--fault" && wide_count == 4) return Fault(narrow(2), wide[3]);
  if (role == L"--end" && wide_count == 3) return End(wide[2]);
  if (role == L"--take" && wide_count == 3) {
    FatalSignals::Install(narrow(2), "other");
    FatalSignals::Remove();
    return 0;
  }
  if (role == L"--restart-first" && wide_count == 5) {
    if (_wgetenv(L"QUORVEL_RESTART_PARENT") != nullptr) return RestartSecond(wide[2], wide[4]);
    return RestartFirst(wide[2], wide[4]);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
