/*
 * Checks LogFormat on plain strings and CrashLog on real files, planted links and forked
 * processes. The file tests prepare a TempDir, append reports that carry a number, then read the
 * log back and split it with LogFormat::Reports to see which reports survived and whether they are
 * whole. Outside the link test each append goes through a fresh CrashLog, so what one append
 * leaves for the next passes through the disk, as it does between runs of the program.
 */
#include "app/crash/crashlog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "numberedreports.h"

namespace quorvel::app::crash {
namespace {

namespace fs = std::filesystem;

// Owns one new folder for the length of a test. Copying is deleted because the destructor of a
// copy would remove the folder while the original still uses it.
class TempDir final {
public:
  TempDir() {
    // mkdtemp writes the final name over the six X's, so the pattern has to be a modifiable
    // string.
    std::string pattern = (fs::temp_directory_path() / "crashlog-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  fs::path operator/(const std::string& name) const { return path_ / name; }

private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty string. The kill test depends on this when its
// first writer dies before any log exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the whole text is in the file
  // before the caller goes on. Earlier content is replaced.
  std::ofstream(path, std::ios::binary) << text;
}

using test::Complete;
using test::NumberedReport;
using test::NumberOf;
using test::ReportsOf;

// Only the last dot of the file name counts: TOOL.V2.EXE loses just .EXE, the dot in the folder
// q.d is ignored, and the leading dot of .hidden starts no extension.
TEST(CrashLogPath, ExtensionReplacedOrAdded) {
  const struct {
    const char* executable;
    const char* log;
  } kCases[] = {
      {"/opt/q/quorvel", "/opt/q/quorvel.elf"},
      {"/opt/q/TOOL.V2.EXE", "/opt/q/TOOL.V2.elf"},
      {"/opt/q.d/quorvel", "/opt/q.d/quorvel.elf"},
      {"/opt/q/.hidden", "/opt/q/.hidden.elf"},
      {"quorvel.bin", "quorvel.elf"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(CrashLog::PathForExecutable(c.executable), c.log);
  }
}

TEST(LogFormat, NoReportLineCanPassForASeparator) {
  const std::string sep(LogFormat::kSeparator);
  // The separator stands twice as a line of its own here, the second time without a final newline,
  // and once behind a "#". Unless the lone ones were altered, the log would split into more than
  // two reports.
  const std::string report = "message:\n" + sep + "\n#" + sep + "\n\n" + sep;
  const std::string log = LogFormat::FormatEntry(report) + LogFormat::FormatEntry("second");
  const auto reports = LogFormat::Reports(log);
  ASSERT_EQ(reports.size(), 2u);
  // A report line equal to the separator is stored with a blank in front, so it no longer starts
  // its line.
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
  // The result is the offset from which the log is kept. Keeping 3 of 5 reports starts at the
  // third, starts[2]; keeping 0 starts at the end; asking for 31 gives all five but still cuts the
  // preamble.
  const struct {
    std::size_t keep;
    std::size_t expected;
  } kCases[] = {{0, log.size()}, {1, starts[4]}, {3, starts[2]}, {5, starts[0]}, {31, starts[0]}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.keep);
    EXPECT_EQ(LogFormat::KeptStart(log, c.keep), c.expected);
  }
  // The text is 18 characters long, so without any report the start falls at its end and nothing
  // is kept.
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
    const std::string log = ReadFile(path);
    const auto reports = LogFormat::Reports(log);
    ASSERT_EQ(reports.size(), std::min<std::size_t>(i, 32));
    // With 32 places the oldest number left after report i is i - 31: after report 40 the log
    // holds 9 to 40. Up to report 32 nothing has been dropped and the oldest stays 1.
    EXPECT_EQ(NumberOf(reports.front()), std::max(1, i - 31));
    EXPECT_EQ(NumberOf(reports.back()), i);
  }
  EXPECT_FALSE(fs::exists(dir / "quorvel.elf.tmp"));
}

TEST(CrashLog, CorruptOrForeignContentIsDroppedNotFatal) {
  TempDir dir;
  const fs::path path = dir / "q.elf";
  const std::string sep(LogFormat::kSeparator);
  // reports_after includes the new report. Two old reports behind junk give 3, and an old report
  // counts even without its final newline, but ten characters of a separator do not make one.
  const struct {
    const char* name;
    std::string content;
    std::size_t reports_after;
  } kCases[] = {
      {"binary junk", std::string("\0\xff\x01\n\n\r\x7f", 7) + std::string(1000, '\0'), 1},
      {"separator cut short", "garbage\n" + sep.substr(0, 10), 1},
      {"junk before two reports", "junk\n" + sep + "\nold 1\n" + sep + "\nold 2", 3},
      {"report without final newline", sep + "\nold", 2},
      {"empty file", "", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.content);
    ASSERT_TRUE(CrashLog(path.string()).Append("new report"));
    const std::string log = ReadFile(path);
    // rfind limited to position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(log.rfind(sep, 0), 0u) << "log starts at a separator";
    const auto reports = LogFormat::Reports(log);
    ASSERT_EQ(reports.size(), c.reports_after);
    EXPECT_EQ(reports.back(), sep + "\nnew report\n");
  }
}

TEST(CrashLog, HugeLogIsReadOnlyAtItsTail) {
  TempDir dir;
  const fs::path path = dir / "q.elf";
  std::string huge(3 * LogFormat::kMaxTail, 'j');
  for (std::size_t i = 100; i < huge.size(); i += 100) huge[i] = '\n';
  // The junk must end its last line, or the first report's separator would not start a line and
  // would not be recognized.
  huge.back() = '\n';
  huge += LogFormat::FormatEntry(NumberedReport(1)) + LogFormat::FormatEntry(NumberedReport(2));
  WriteFile(path, huge);
  ASSERT_TRUE(CrashLog(path.string()).Append(NumberedReport(3)));
  const std::string log = ReadFile(path);
  // Three short reports fit well within 1000 bytes, so this fails if any large part of the junk
  // was carried over.
  EXPECT_LT(log.size(), 1000u);
  const auto reports = LogFormat::Reports(log);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(NumberOf(reports[0]), 1);
}

TEST(CrashLog, BigReportsKeepTheLogBounded) {
  TempDir dir;
  const fs::path path = dir / "q.elf";
  // Twelve reports stay under the limit of 32, so the count cannot trim the log here. Each is
  // slightly over 1 MiB, and the bound below allows 2 MiB on top of the tail for the newest one.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(CrashLog(path.string()).Append(NumberedReport(i, 1u << 20)));
  const std::string log = ReadFile(path);
  EXPECT_LE(log.size(), LogFormat::kMaxTail + (2u << 20));
  // Complete looks for the closing line, so a report that lost its end fails here.
  for (const auto report : LogFormat::Reports(log)) EXPECT_TRUE(Complete(report));
}

TEST(CrashLog, UnwritableLocationFailsWithoutHarm) {
  // The first folder exists but takes no new files, even from root; the second does not exist.
  // Append has to answer false in both cases, as an exception would fail the test.
  const char* kPaths[] = {"/proc/self/quorvel.elf", "/nonexistent-folder-of-quorvel/q.elf"};
  for (const char* path : kPaths) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(CrashLog(path).Append("lost report"));
  }
}

// The fixed names beside the log are never followed as links, so a link
// planted there cannot make the writer overwrite another file.
TEST(CrashLog, LinksPlantedAtTheFixedNamesAreNotFollowed) {
  TempDir dir;
  const CrashLog log((dir / "q.elf").string());
  WriteFile(dir / "victim", "precious\n");
  fs::create_symlink(dir / "victim", log.TempPath());
  // A link at the temporary name does not stop the append, while one at the lock name, further
  // down, makes it fail. The linked file must stay unchanged either way.
  EXPECT_TRUE(log.Append("report one"));
  EXPECT_EQ(ReadFile(dir / "victim"), "precious\n");
  EXPECT_EQ(ReportsOf(ReadFile(log.Path())).size(), 1u);

  // create_symlink throws when the name is taken, so a lock file left by the first append has to
  // go first.
  fs::remove(log.LockPath());
  fs::create_symlink(dir / "victim", log.LockPath());
  EXPECT_FALSE(log.Append("report two"));
  EXPECT_EQ(ReadFile(dir / "victim"), "precious\n");
}

// Four processes writing at once: none of their reports may be lost.
TEST(CrashLog, ConcurrentWritersLoseNoReport) {
  constexpr int kWriters = 4;
  constexpr int kEach = 8;  // 4 x 8 = 32: exactly what the log holds
  for (int round = 0; round < 5; ++round) {
    TempDir dir;
    const std::string path = (dir / "q.elf").string();
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // The child leaves through _exit: returning would run the remaining tests a second time and
      // let its copy of TempDir delete the folder under the other writers.
      if (pid == 0) {
        bool ok = true;
        // Append stands before `&& ok` so that it still runs after an earlier failure.
        for (int i = 0; i < kEach; ++i) ok = CrashLog(path).Append(NumberedReport(w * 100 + i)) && ok;
        ::_exit(ok ? 0 : 1);
      }
      children.push_back(pid);
    }
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Writer w numbers its reports from w * 100, so writer 2 writes 200 to 207 and no two writers
    // share a number. A set keeps a report written twice from hiding a lost one.
    std::set<int> numbers;
    const std::string log = ReadFile(path);
    for (const auto report : LogFormat::Reports(log)) numbers.insert(NumberOf(report));
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kWriters * kEach)) << "round " << round;
  }
}

// A writer killed at any moment leaves a log of whole reports.
TEST(CrashLog, WriterKilledMidWriteLeavesAReadableLog) {
  TempDir dir;
  const std::string path = (dir / "q.elf").string();
  // The fixed seed repeats the same delays on every run, though where in a write each kill lands
  // still depends on scheduling.
  std::mt19937 random(42);
  int previous_count = 0;
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The loop has no end of its own; only SIGKILL stops it, so no destructor or cleanup runs in
      // the child.
      for (int i = 0;; ++i) CrashLog(path).Append(NumberedReport(i, 50000));
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(1000, 30000)(random));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string log = ReadFile(path);
    const auto reports = LogFormat::Reports(log);
    for (const auto report : reports) EXPECT_TRUE(Complete(report)) << "round " << round;
    // Each writer starts again at number 0, so counts are compared, not numbers. Once the log is
    // full an append drops one report and adds one, so the count may stay level but not fall.
    EXPECT_GE(static_cast<int>(reports.size()), previous_count) << "reports were lost";
    previous_count = static_cast<int>(reports.size());
  }
  // The next writer is not hindered by the stale temporary file.
  ASSERT_TRUE(CrashLog(path).Append(NumberedReport(999)));
  const std::string log = ReadFile(path);
  EXPECT_EQ(NumberOf(LogFormat::Reports(log).back()), 999);
}

}  // namespace
}  // namespace quorvel::app::crash
