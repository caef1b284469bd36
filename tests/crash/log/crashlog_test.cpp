// The crash log on the system it runs on: built for Linux and for Windows
// (run under Wine by scripts/test-wine.sh). The cases that need other
// processes (writers at once, a writer killed) start this program again
// with a role; see main() at the end.
#include "crash/log/crashlog.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "crash/log/fileio.h"
#include "numberedreports.h"
#include "testfiles.h"
#include "testprocess.h"

namespace quorvel::crash {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;
using test::Complete;
using test::NumberedReport;
using test::NumberOf;
using test::ReportsOf;

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(CrashLogPath, ExtensionReplacedOrAdded) {
  const struct {
    const char* executable;
    const char* log;
    bool windows_only;  // backslash folders
  } kCases[] = {
      {"/opt/q/quorvel", "/opt/q/quorvel.elf", false},
      {"/opt/q/TOOL.V2.EXE", "/opt/q/TOOL.V2.elf", false},
      {"/opt/q.d/quorvel", "/opt/q.d/quorvel.elf", false},
      {"/opt/q/.hidden", "/opt/q/.hidden.elf", false},
      {"quorvel.bin", "quorvel.elf", false},
      // Never the executable's own path, in any case of the extension.
      {"/opt/q/quorvel.elf", "/opt/q/quorvel.elf.elf", false},
      {"/opt/q/QUORVEL.ELF", "/opt/q/QUORVEL.ELF.elf", false},
      {"quorvel.Elf", "quorvel.Elf.elf", false},
      {"C:\\Tools\\quorvel.exe", "C:\\Tools\\quorvel.elf", true},
      {"C:\\Tools\\TOOL.V2.EXE", "C:\\Tools\\TOOL.V2.elf", true},
      {"C:\\Tools.d\\quorvel", "C:\\Tools.d\\quorvel.elf", true},
      {"D:\\q\\.hidden", "D:\\q\\.hidden.elf", true},
      {"C:/mixed\\q.d/quorvel", "C:/mixed\\q.d/quorvel.elf", true},
      {"C:\\Tools\\QUORVEL.ELF", "C:\\Tools\\QUORVEL.ELF.elf", true},
  };
  for (const auto& c : kCases) {
    if (c.windows_only && !kWindows) continue;
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(CrashLog::PathForExecutable(c.executable), c.log);
  }
}

TEST(LogFormat, NoReportLineCanPassForASeparator) {
  const std::string sep(LogFormat::kSeparator);
  const std::string report = "message:\n" + sep + "\n#" + sep + "\n\n" + sep;
  const std::string log = LogFormat::FormatEntry(report) + LogFormat::FormatEntry("second");
  const auto reports = LogFormat::Reports(log);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find(" " + sep + "\n"), std::string_view::npos);
  EXPECT_EQ(reports[1], sep + "\nsecond\n");
}

TEST(LogFormat, KeptStartKeepsTheNewest) {
  std::string log = "foreign preamble\n";
  std::vector<std::size_t> starts;
  for (int i = 0; i < 5; ++i) {
    starts.push_back(log.size());
    log += LogFormat::FormatEntry(NumberedReport(i));
  }
  const struct {
    std::size_t keep;
    std::size_t expected;
  } kCases[] = {{0, log.size()}, {1, starts[4]}, {3, starts[2]}, {5, starts[0]}, {31, starts[0]}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keep);
    EXPECT_EQ(LogFormat::KeptStart(log, c.keep), c.expected);
  }
  EXPECT_EQ(LogFormat::KeptStart("no reports at all\n", 31), 18u);
  // A separator that does not start a line is no separator.
  EXPECT_EQ(LogFormat::KeptStart("x" + std::string(LogFormat::kSeparator) + "\n", 31), 34u);
}

TEST(CrashLog, HoldsAtMost32ReportsAcrossRunsOldestDropped) {
  TempDir dir;
  const std::string path = (dir / "quorvel.elf").string();
  for (int i = 1; i <= 40; ++i) {
    // A new CrashLog each time, as each run of the program makes its own.
    ASSERT_TRUE(CrashLog(path).Append(NumberedReport(i)));
    const auto reports = ReportsOf(ReadFile(path));
    ASSERT_EQ(reports.size(), std::min<std::size_t>(i, 32));
    EXPECT_EQ(NumberOf(reports.front()), std::max(1, i - 31));
    EXPECT_EQ(NumberOf(reports.back()), i);
  }
  EXPECT_FALSE(fs::exists(dir / "quorvel.elf.tmp"));
}

TEST(CrashLog, ForeignContentAroundOurReportsIsDroppedNotFatal) {
  TempDir dir;
  const fs::path path = dir / "q.elf";
  const std::string sep(LogFormat::kSeparator);
  const struct {
    const char* name;
    std::string content;
    std::size_t reports_after;
  } kCases[] = {
      {"junk before two reports", "junk\n" + sep + "\nold 1\n" + sep + "\nold 2", 3},
      {"report without final newline", sep + "\nold", 2},
      {"empty file", "", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.content);
    ASSERT_TRUE(CrashLog(path.string()).Append("new report"));
    const std::string log = ReadFile(path);
    EXPECT_EQ(log.rfind(sep, 0), 0u) << "log starts at a separator";
    const auto reports = LogFormat::Reports(log);
    ASSERT_EQ(reports.size(), c.reports_after);
    EXPECT_EQ(reports.back(), sep + "\nnew report\n");
  }
}

// A file at the log's path that holds no report of ours is somebody
// else's: it is neither overwritten nor read, and the report is not logged.
TEST(CrashLog, FileThatHoldsNoReportOfOursIsLeftAlone) {
  const std::string sep(LogFormat::kSeparator);
  const struct {
    const char* name;
    std::string content;
  } kCases[] = {
      {"binary junk", std::string("\0\xff\x01\n\n\r\x7f", 7) + std::string(1000, '\0')},
      {"separator cut short", "garbage\n" + sep.substr(0, 10)},
      {"a text of its own", "Quorvel settings\nport=3\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = dir / "q.elf";
    WriteFile(path, c.content);
    EXPECT_FALSE(CrashLog(path.string()).Append("new report"));
    EXPECT_EQ(ReadFile(path), c.content);
    EXPECT_FALSE(fs::exists(dir / "q.elf.tmp"));
  }
}

// A log opened and saved again by an editor that ends lines with CR LF is
// still ours: its reports are kept.
TEST(CrashLog, LogSavedWithCrLfKeepsItsReports) {
  TempDir dir;
  const fs::path path = dir / "q.elf";
  std::string log;
  for (int i = 1; i <= 3; ++i) log += LogFormat::FormatEntry(NumberedReport(i));
  std::string crlf;
  for (const char c : log) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  WriteFile(path, crlf);
  ASSERT_TRUE(CrashLog(path.string()).Append(NumberedReport(4)));
  const auto reports = ReportsOf(ReadFile(path));
  ASSERT_EQ(reports.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(NumberOf(reports[static_cast<std::size_t>(i)]), i + 1);
}

// A link at the log's path is not followed: what it points to is neither
// read into the log (its text would land in a file others may read) nor
// written, and the report is not logged.
TEST(CrashLog, LinkAtTheLogsPathIsNotFollowed) {
  // Wine follows a link at opening whatever the flags say, and shows no
  // reparse point (scripts/test-wine.sh counts a skip as a failure, so the
  // case holds on Linux and Windows only).
  if (test::UnderWine()) return;
  TempDir dir;
  const fs::path path = dir / "q.elf";
  const std::string secret = LogFormat::FormatEntry("a private report");
  WriteFile(dir / "private", secret);
  ASSERT_TRUE(test::Symlink(dir / "private", path));
  EXPECT_FALSE(CrashLog(path.string()).Append("new report"));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(ReadFile(dir / "private"), secret);
}

#if !defined(_WIN32)
// A FIFO at the log's path, or a link to one, would block a reader or a
// writer for good: the log writer refuses it at once.
TEST(CrashLog, FifoAtTheLogsPathIsRefusedWithoutBlocking) {
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "link to a FIFO" : "FIFO");
    TempDir dir;
    const fs::path path = dir / "q.elf";
    const fs::path fifo = through_link ? dir / "fifo" : path;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    if (through_link) {
      ASSERT_TRUE(test::Symlink(fifo, path));
    }
    auto append = std::async(std::launch::async, [&] { return CrashLog(path.string()).Append("new report"); });
    if (append.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the writer blocks on the FIFO";
      // Let it go: a writer at the other end ends its wait.
      const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      append.wait();
      if (unblock >= 0) ::close(unblock);
      continue;
    }
    EXPECT_FALSE(append.get());
  }
}

// The log keeps the mode it was given (a technician who made it private).
TEST(CrashLog, RewriteKeepsTheLogsMode) {
  TempDir dir;
  const fs::path path = dir / "q.elf";
  ASSERT_TRUE(CrashLog(path.string()).Append("first"));
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(CrashLog(path.string()).Append("second"));
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReportsOf(ReadFile(path)).size(), 2u);
}
#endif

TEST(CrashLog, HugeLogIsReadOnlyAtItsTail) {
  TempDir dir;
  const fs::path path = dir / "q.elf";
  std::string huge(3 * LogFormat::kMaxTail, 'j');
  for (std::size_t i = 100; i < huge.size(); i += 100) huge[i] = '\n';
  huge.back() = '\n';
  huge += LogFormat::FormatEntry(NumberedReport(1)) + LogFormat::FormatEntry(NumberedReport(2));
  WriteFile(path, huge);
  ASSERT_TRUE(CrashLog(path.string()).Append(NumberedReport(3)));
  const std::string log = ReadFile(path);
  EXPECT_LT(log.size(), 1000u);
  EXPECT_EQ(log.rfind(LogFormat::kSeparator, 0), 0u);
  const auto reports = LogFormat::Reports(log);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(NumberOf(reports[0]), 1);
}

TEST(CrashLog, BigReportsKeepTheLogBounded) {
  TempDir dir;
  const fs::path path = dir / "q.elf";
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(CrashLog(path.string()).Append(NumberedReport(i, 1u << 20)));
  const std::string log = ReadFile(path);
  EXPECT_LE(log.size(), LogFormat::kMaxTail + (2u << 20));
  for (const auto report : LogFormat::Reports(log)) EXPECT_TRUE(Complete(report));
}

TEST(CrashLog, UnwritableLocationFailsWithoutHarm) {
  TempDir dir;
  fs::create_directories(dir / "folder.elf");
  const std::string kPaths[] = {(dir / "no-such-folder" / "q.elf").string(),
                                // The log's name taken by a folder: the rename cannot replace it.
                                (dir / "folder.elf").string(),
                                // A folder where nothing may be made.
                                kWindows ? std::string() : "/proc/self/quorvel.elf"};
  for (const std::string& path : kPaths) {
    if (path.empty()) continue;
    SCOPED_TRACE(path);
    EXPECT_FALSE(CrashLog(path).Append("lost report"));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
}

// The temporary name beside the log is never followed as a link, so a link
// planted there cannot make the writer overwrite another file.
TEST(CrashLog, LinkPlantedAtTheTemporaryNameIsNotFollowed) {
  TempDir dir;
  const CrashLog log((dir / "q.elf").string());
  WriteFile(dir / "victim", "precious\n");
  ASSERT_TRUE(test::Symlink(dir / "victim", log.TempPath()));
  EXPECT_TRUE(log.Append("report one"));
  EXPECT_EQ(ReadFile(dir / "victim"), "precious\n");
  EXPECT_EQ(ReportsOf(ReadFile(log.Path())).size(), 1u);
}

// The log is the one file the writer leaves: its lock is no file of its own.
TEST(CrashLog, LeavesNoFileButTheLog) {
  TempDir dir;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(CrashLog((dir / "q.elf").string()).Append(NumberedReport(i)));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"q.elf"});
}

// The writers' lock: a second writer of the same log, in another thread of
// the process, is refused while the first holds it and gets it once it is
// released.
TEST(LogFolder, SecondWriterOfTheProcessWaitsForTheFirst) {
  TempDir dir;
  const std::string path = (dir / "q.elf").string();
  LogFolder first(path);
  LogFolder second(path);
  ASSERT_TRUE(first.Lock(/*wait=*/false));
  bool refused = false;
  std::thread([&] { refused = !second.Lock(/*wait=*/false); }).join();
  EXPECT_TRUE(refused);
  first.Unlock();
  bool taken = false;
  std::thread([&] {
    taken = second.Lock(/*wait=*/false);
    second.Unlock();
  }).join();
  EXPECT_TRUE(taken);
}

// A writer stuck with the lock (another process hung midway) holds up a
// report for the lock's wait only: the report is refused as not logged, the
// log stays as it was, and the next report once the lock is free goes in.
TEST(CrashLog, LockHeldPastTheWaitRefusesTheReportAndLeavesTheLog) {
  TempDir dir;
  const std::string path = (dir / "q.elf").string();
  const CrashLog log(path);
  ASSERT_EQ(log.Add("first report"), CrashLog::Outcome::kWritten);
  const std::string before = ReadFile(path);
  LogFolder stuck(path);
  ASSERT_TRUE(stuck.Lock(/*wait=*/false));
  CrashLog::Outcome outcome = CrashLog::Outcome::kWritten;
  std::thread([&] { outcome = log.Add("second report"); }).join();
  EXPECT_EQ(outcome, CrashLog::Outcome::kLockBusy);
  EXPECT_EQ(ReadFile(path), before);
  stuck.Unlock();
  EXPECT_EQ(log.Add("third report"), CrashLog::Outcome::kWritten);
  const std::string after = ReadFile(path);
  EXPECT_EQ(ReportsOf(after).size(), 2u);
  EXPECT_EQ(after.find("second report"), std::string::npos);
  EXPECT_NE(after.find("third report"), std::string::npos);
}

// Whichever way a writer ends (written, the path not ours, the rewrite
// failed), the writers' lock is free again for the next writer.
TEST(CrashLog, EveryWayOutOfAWriterGivesTheLockBack) {
  const struct {
    const char* name;
    std::string log;   // the log's content; empty: none
    bool temp_folder;  // a folder where the temporary file goes: the rewrite fails
    bool written;
  } kCases[] = {
      {"written", "", false, true},
      {"not ours", "Quorvel settings\nport=3\n", false, false},
      {"rewrite failed", "", true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = (dir / "q.elf").string();
    if (!c.log.empty()) WriteFile(path, c.log);
    if (c.temp_folder) fs::create_directories(dir / "q.elf.tmp" / "inside");
    LogFolder folder(path);
    const auto buffer = std::make_unique<char[]>(LogFormat::kMaxTail);
    const std::string entry = LogFormat::FormatEntry("report");
    EXPECT_EQ(CrashLog::AppendEntry(folder, entry, buffer.get(), /*lock_tries=*/0), c.written);
    LogFolder next(path);
    bool taken = false;
    std::thread([&] {
      taken = next.Lock(/*wait=*/false);
      next.Unlock();
    }).join();
    EXPECT_TRUE(taken);
  }
}

// Four processes writing at once: none of their reports may be lost.
TEST(CrashLog, ConcurrentWritersLoseNoReport) {
  constexpr int kWriters = 4;
  constexpr int kEach = 8;  // 4 x 8 = 32: exactly what the log holds
  const int rounds = kWindows ? 3 : 5;  // processes start slowly under Wine
  for (int round = 0; round < rounds; ++round) {
    TempDir dir;
    const std::string path = (dir / "q.elf").string();
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.push_back(std::make_unique<ChildProcess>(
          std::vector<std::string>{"--writer", path, std::to_string(w * 100), std::to_string(kEach)}));
      ASSERT_TRUE(writers.back()->Started());
    }
    for (const auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);
    std::set<int> numbers;
    for (const auto& report : ReportsOf(ReadFile(path))) numbers.insert(NumberOf(report));
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kWriters * kEach)) << "round " << round;
  }
}

#if defined(_WIN32)
// Two spellings of one log (here the same path with and without the "\\?\"
// prefix; in the field a mapped drive and its UNC path, or two sessions):
// the writers' lock is the file's own, so they lose none of each other's.
TEST(CrashLog, WritersThroughTwoSpellingsOfOnePathLoseNoReport) {
  constexpr int kWriters = 4;
  constexpr int kEach = 8;
  for (int round = 0; round < 3; ++round) {
    TempDir dir;
    const std::string path = (dir / "q.elf").string();
    const std::string other = "\\\\?\\" + fs::absolute(dir / "q.elf").string();
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
          "--writer", w % 2 == 0 ? path : other, std::to_string(w * 100), std::to_string(kEach)}));
      ASSERT_TRUE(writers.back()->Started());
    }
    for (const auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);
    std::set<int> numbers;
    for (const auto& report : ReportsOf(ReadFile(path))) numbers.insert(NumberOf(report));
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kWriters * kEach)) << "round " << round;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"q.elf"});
  }
}
#endif

#if defined(_WIN32)
// A writer killed while it copied the new log into the locked one left the
// log cut short and the new log whole beside it: the next writer's lock
// copies it in before anything else.
TEST(CrashLog, NewLogLeftByAWriterKilledDuringItsCopyIsTakenInByTheNextLock) {
  TempDir dir;
  const std::string path = (dir / "q.elf").string();
  const std::string whole = LogFormat::FormatEntry(NumberedReport(1)) + LogFormat::FormatEntry(NumberedReport(2));
  WriteFile(path, whole.substr(0, whole.size() / 2));
  WriteFile(path + ".new", whole);
  {
    LogFolder folder(path);
    ASSERT_TRUE(folder.Lock(/*wait=*/true));
    folder.Unlock();
  }
  EXPECT_EQ(ReadFile(path), whole);
  EXPECT_FALSE(fs::exists(path + ".new"));
}
#endif

// A writer killed at any moment leaves a log of whole reports, none lost.
TEST(CrashLog, WriterKilledMidWriteLeavesAReadableLog) {
  TempDir dir;
  const std::string path = (dir / "q.elf").string();
  std::mt19937 random(42);
  // Under Wine a process takes longer to start, and to reach its writing.
  std::uniform_int_distribution<int> pause_ms = kWindows ? std::uniform_int_distribution<int>(5, 60)
                                                         : std::uniform_int_distribution<int>(1, 30);
  std::size_t previous_count = 0;
  for (int round = 0; round < (kWindows ? 10 : 20); ++round) {
    ChildProcess writer({"--writer", path, "0", "0"});
    ASSERT_TRUE(writer.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    writer.Kill();
    writer.Wait();
    // What the next writer finds once it holds the lock. On Windows the
    // locked log is rewritten in place from a whole "<log>.new", so a writer
    // killed during that copy leaves a mix in the log itself until the next
    // writer's lock copies the new log in again; elsewhere the log is
    // replaced by a rename and the lock changes nothing.
    {
      LogFolder next(path);
      ASSERT_TRUE(next.Lock(/*wait=*/true)) << "round " << round;
      next.Unlock();
    }
    const auto reports = ReportsOf(ReadFile(path));
    for (const auto& report : reports) EXPECT_TRUE(Complete(report)) << "round " << round;
    EXPECT_GE(reports.size(), previous_count) << "reports were lost";
    previous_count = reports.size();
  }
  // The next writer is not hindered by the stale temporary file.
  ASSERT_TRUE(CrashLog(path).Append(NumberedReport(999)));
  EXPECT_EQ(NumberOf(ReportsOf(ReadFile(path)).back()), 999);
}

// The child's role: `count` reports numbered from `first` (count 0: big
// ones without end, until it is killed).
int Writer(const std::string& path, int first, int count) {
  bool ok = true;
  for (int i = 0; count == 0 || i < count; ++i) {
    ok = CrashLog(path).Append(NumberedReport(first + i, count == 0 ? 50000 : 0)) && ok;
  }
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace quorvel::crash

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--writer") {
    return quorvel::crash::Writer(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
