// The reporter as a process sees it, with the probe program (crashprobe.cpp)
// copied into a folder of its own, so its crash log lands next to it there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "crash/log/crashlog.h"

extern char** environ;

namespace quorvel::crash {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using crash::LogFormat;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "crashprobe-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    fs::create_directory(dir_ / "bin");
    fs::create_directory(dir_ / "work");
    probe_ = dir_ / "bin" / "crashprobe.bin";
    fs::copy_file(CRASHPROBE_PATH, probe_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path LogPath() const { return dir_ / "bin" / "crashprobe.elf"; }
  // The names in the probe's folder: the probe and, once written, its log.
  std::vector<std::string> BinFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "bin")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string_view> LoggedReports() {
    log_ = ReadFile(LogPath());
    return LogFormat::Reports(log_);
  }
  // The probe ended by SIGSEGV having logged one whole fatal report (its
  // module list, the last section, there) and left nothing else beside the
  // log; the report in *report.
  void ExpectOneWholeSegvReport(int status, std::string* report) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto reports = LoggedReports();
    ASSERT_EQ(reports.size(), 1u) << log_;
    EXPECT_EQ(reports[0].find(std::string(LogFormat::kSeparator) + "\n"), 0u);
    EXPECT_NE(reports[0].find("\nModules (index"), std::string_view::npos) << "cut short: " << reports[0];
    EXPECT_EQ(BinFolder(), (std::vector<std::string>{"crashprobe.bin", "crashprobe.elf"}));
    *report = std::string(reports[0]);
  }

  // Starts the probe in work/ with stdout to out.txt; returns its pid.
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(probe_.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, (dir_ / "work").c_str());
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, probe_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0);
    return pid;
  }
  // Runs the probe to its end; returns the wait status.
  int Run(const std::vector<std::string>& args) {
    const pid_t pid = Start(args);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return status;
  }

  // Runs the probe to its end as the user "nobody" (uid and gid 65534),
  // for whom the probe's folder cannot be written, with XDG_STATE_HOME at
  // state/; stdout to out.txt, stderr to err.txt. Returns the wait status.
  int RunAsNobody(const std::vector<std::string>& args) {
    fs::create_directory(dir_ / "state");
    for (const fs::path& p : {dir_, dir_ / "bin"}) fs::permissions(p, fs::perms(0755));
    for (const fs::path& p : {dir_ / "work", dir_ / "state"}) fs::permissions(p, fs::perms(0777));
    const std::string state = "XDG_STATE_HOME=" + (dir_ / "state").string();
    std::vector<char*> argv{const_cast<char*>(probe_.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char platform[] = "QT_QPA_PLATFORM=offscreen";
    char home[] = "HOME=/nonexistent";
    std::vector<char*> env{const_cast<char*>(state.c_str()), platform, home, nullptr};
    const std::string out = (dir_ / "out.txt").string();
    const std::string err = (dir_ / "err.txt").string();
    const std::string work = (dir_ / "work").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0 || ::chdir(work.c_str()) != 0 ||
          ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
        ::_exit(125);
      }
      ::execve(probe_.c_str(), argv.data(), env.data());
      ::_exit(126);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return status;
  }

  fs::path dir_;
  fs::path probe_;
  std::string log_;
};

TEST_F(ProcessTest, StartupFailureIsReportedThenExitCode1BeforeAnyWindowShows) {
  const int status = Run({"startup-failure"});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The dialog says what happens next: the program ends.
  EXPECT_EQ(ReadFile(dir_ / "out.txt"),
            "other windows visible at the report: 0\n"
            "header: An error has occurred. The program ends.\n");
  const auto reports = LoggedReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("Message: window creation failed\n"), std::string_view::npos);
  EXPECT_NE(reports[0].find("Application: crashprobe\n"), std::string_view::npos);
}

TEST_F(ProcessTest, ExceptionLeavingTheMainBlockIsReportedThenExitCode1) {
  const int status = Run({"uncaught"});
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const auto reports = LoggedReports();
  ASSERT_EQ(reports.size(), 1u) << log_;
  EXPECT_NE(reports[0].find("Message: left the main block\n"), std::string_view::npos);
}

TEST_F(ProcessTest, LogNextToTheExecutableKeeps32ReportsAcrossRuns) {
  for (int run = 0; run < 3; ++run) {
    const int status = Run({"headless", "15", "run" + std::to_string(run)});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto reports = LoggedReports();
  ASSERT_EQ(reports.size(), 32u);
  // 45 made, the 13 oldest dropped: run0 13 and 14, then runs 1 and 2 whole.
  EXPECT_NE(reports.front().find("Message: run0 13\n"), std::string_view::npos) << reports.front();
  EXPECT_NE(reports.back().find("Message: run2 14\n"), std::string_view::npos);
  EXPECT_FALSE(fs::exists(dir_ / "work" / "crashprobe.elf"));
  EXPECT_EQ(BinFolder(), (std::vector<std::string>{"crashprobe.bin", "crashprobe.elf"}));
}

TEST_F(ProcessTest, RestartStartsTheSameCommandLineInTheStartDirectoryAndEndsWithCode1) {
  // Orphaned by the probe's end, the new instance becomes our child.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string marker = (dir_ / "marker").string();
  const int status = Run({"restart", marker, "two words", ""});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(fs::exists(marker + ".released")) << "the port was not released before the restart";
  EXPECT_EQ(LoggedReports().size(), 4u) << "the report is in the log before the restart";

  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(marker + ".child") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  const std::string facts = ReadFile(marker + ".child");
  pid_t child = 0;
  std::sscanf(facts.c_str(), "pid %d", &child);
  if (child > 0) {
    ::kill(child, SIGKILL);
    int child_status = 0;
    EXPECT_EQ(::waitpid(child, &child_status, 0), child);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_GT(child, 0) << "no new instance started";
  EXPECT_NE(facts.find("cwd " + fs::canonical(dir_ / "work").string() + "\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("argv [restart] [" + marker + "] [two words] []\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("fds 0 1 2\n"), std::string::npos) << facts;
}

// A new instance that dies at its start leaves the old one running, with
// the report's copy on the clipboard: the old one ends only once the new
// one has shown its window.
TEST_F(ProcessTest, RestartWhoseNewInstanceDiesAtStartKeepsTheOldOne) {
  const std::string marker = (dir_ / "marker").string();
  const int status = Run({"restart", marker, "die"});
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the old instance ended with its new one gone";
  EXPECT_TRUE(fs::exists(marker + ".child")) << "no new instance was started";
  const std::string clipboard = ReadFile(dir_ / "out.txt");
  EXPECT_NE(clipboard.find("Message: ie_BadId"), std::string::npos) << clipboard;
  EXPECT_NE(clipboard.find("General information"), std::string::npos) << clipboard;
  EXPECT_EQ(LoggedReports().size(), 4u);
}

TEST_F(ProcessTest, FatalSignalAddsAShortReportAndTheProcessDiesOfIt) {
  // A full log from an earlier run: the signal's report keeps it at 32.
  std::string earlier;
  for (int i = 0; i < 32; ++i) earlier += LogFormat::FormatEntry("earlier report " + std::to_string(i));
  const struct {
    const char* name;
    int signal;
    const char* text;
  } kCases[] = {
      {"SEGV", SIGSEGV, "Fatal signal: SIGSEGV"}, {"BUS", SIGBUS, "Fatal signal: SIGBUS"},
      {"FPE", SIGFPE, "Fatal signal: SIGFPE"},    {"ILL", SIGILL, "Fatal signal: SIGILL"},
      {"ABRT", SIGABRT, "Fatal signal: SIGABRT"}, {"STACK", SIGSEGV, "Fatal signal: SIGSEGV"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ofstream(LogPath(), std::ios::binary | std::ios::trunc) << earlier;
    const int status = Run({"signal", c.name});
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    const auto reports = LoggedReports();
    ASSERT_EQ(reports.size(), 32u);
    EXPECT_NE(reports[0].find("earlier report 1\n"), std::string_view::npos);
    EXPECT_EQ(reports.back().find(std::string(LogFormat::kSeparator) + "\n" + c.text), 0u) << reports.back();
    // Every frame by module and offset, and the modules with their build
    // ids: the probe first, with its GNU build id, libc among the rest.
    const std::string entry(reports.back());
    EXPECT_NE(entry.find("Raw call stack"), std::string::npos);
    EXPECT_TRUE(std::regex_search(entry, std::regex("\n  0x[0-9a-f]{16}  \\[0\\]\\+0x[0-9a-f]+\n"))) << entry;
    EXPECT_TRUE(std::regex_search(entry, std::regex("\n  \\[0\\] 0x[0-9a-f]{16} build id [0-9a-f]{40} " +
                                                    probe_.string() + "\n")))
        << entry;
    EXPECT_TRUE(std::regex_search(entry, std::regex("\n  \\[[0-9]+\\] 0x[0-9a-f]{16} build id [0-9a-f]{40} /\\S*/libc\\.so")))
        << entry;
    EXPECT_EQ(BinFolder(), (std::vector<std::string>{"crashprobe.bin", "crashprobe.elf"}));
  }
}

// A second fault while the first is being reported: the first report is
// written whole, the process then dies of the fault, and no temporary file
// is left. Ten runs each, as the race is lost only now and then.
TEST_F(ProcessTest, TwoThreadsFaultingAtOnceLeaveOneWholeReport) {
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    fs::remove(LogPath());
    std::string report;
    ASSERT_NO_FATAL_FAILURE(ExpectOneWholeSegvReport(Run({"threads", "2"}), &report));
    EXPECT_EQ(report.find(std::string(LogFormat::kSeparator) + "\nFatal signal: SIGSEGV"), 0u);
  }
}

TEST_F(ProcessTest, SignalSentTwiceOneMillisecondApartLeavesOneWholeReport) {
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE(run);
    fs::remove(LogPath());
    const fs::path ready = dir_ / ("ready" + std::to_string(run));
    const pid_t pid = Start({"wait", ready.string()});
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(ready));
    ASSERT_EQ(::kill(pid, SIGSEGV), 0);
    std::this_thread::sleep_for(1ms);
    ::kill(pid, SIGSEGV);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::string report;
    ASSERT_NO_FATAL_FAILURE(ExpectOneWholeSegvReport(status, &report));
    // A signal from outside has no fault address: its sender is named.
    EXPECT_NE(report.find("\nSent by process: " + std::to_string(::getpid()) + ", user "), std::string::npos)
        << report;
    EXPECT_EQ(report.find("Fault address"), std::string::npos) << report;
  }
}

// Every kind of thread the program starts: its stack overflow is reported
// on its own alternate stack. The probe's own program thread overflows in
// its body; each of the others is started by the program's own code and
// overflows at its start.
TEST_F(ProcessTest, StackOverflowOfAProgramThreadIsReported) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } kThreads[] = {
      {"the probe's own program thread", {"thread-stack"}},
      {"the serial port's writer", {"thread-stack", "writer"}},
      {"a helper of the scan for other holders", {"thread-stack", "holder-scan"}},
      {"the report's symboliser", {"thread-stack", "symboliser"}},
  };
  for (const auto& thread : kThreads) {
    SCOPED_TRACE(thread.name);
    fs::remove(LogPath());
    const int status = Run(thread.args);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
      std::printf("skipped: %s (one processor: the scan takes no helpers)\n", thread.name);
      continue;
    }
    // Exit 2: the thread started without the program threads' start (no overflow).
    std::string report;
    ASSERT_NO_FATAL_FAILURE(ExpectOneWholeSegvReport(status, &report));
    EXPECT_EQ(report.find(std::string(LogFormat::kSeparator) + "\nFatal signal: SIGSEGV"), 0u);
  }
}

// An installed program's folder cannot be written by its user: the log
// goes to the user's own place, under the same name, and the report says
// where; the fatal path writes there too.
TEST_F(ProcessTest, LogGoesToTheUsersStateFolderWhereTheProgramsFolderCannotBeWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the probe as another user";
  const fs::path fallback = dir_ / "state" / "quorvel" / "crashprobe.elf";
  int status = RunAsNobody({"headless", "2", "installed"});
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ReadFile(dir_ / "err.txt");
  EXPECT_FALSE(fs::exists(LogPath()));
  std::string log = ReadFile(fallback);
  auto reports = LogFormat::Reports(log);
  ASSERT_EQ(reports.size(), 2u) << log << ReadFile(dir_ / "err.txt");
  EXPECT_NE(reports[1].find("Message: installed 1\n"), std::string_view::npos);
  EXPECT_NE(reports[1].find("\nCrash log: " + fallback.string() + " (the folder of the program cannot be written)\n"),
            std::string_view::npos)
      << reports[1];
  EXPECT_EQ(fs::status(fallback.parent_path()).permissions() & fs::perms::all, fs::perms(0700));

  status = RunAsNobody({"signal", "SEGV"});
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  log = ReadFile(fallback);
  reports = LogFormat::Reports(log);
  ASSERT_EQ(reports.size(), 3u) << log;
  EXPECT_EQ(reports[2].find(std::string(LogFormat::kSeparator) + "\nFatal signal: SIGSEGV"), 0u);
  EXPECT_EQ(BinFolder(), (std::vector<std::string>{"crashprobe.bin"}));
}

// A file at the log's path that is not ours is left as it is, and the
// report says why it was not logged.
TEST_F(ProcessTest, LogThatIsNotOursIsLeftAloneAndTheReportSaysSo) {
  const std::string foreign = "somebody else's notes\n";
  std::ofstream(LogPath(), std::ios::binary) << foreign;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv{const_cast<char*>(probe_.c_str()), const_cast<char*>("headless"),
                          const_cast<char*>("1"), const_cast<char*>("foreign"), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, probe_.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(ReadFile(LogPath()), foreign);
  EXPECT_NE(ReadFile(dir_ / "err.txt").find("could not be written: the file there holds no crash report of this "
                                             "program (left as it is)"),
            std::string::npos)
      << ReadFile(dir_ / "err.txt");
}

// Another process holding the log's lock (stuck, or hostile) keeps the
// GUI thread no longer than about a second: the report is shown, and its
// text says it was not logged, and why.
TEST_F(ProcessTest, LockHeldByAnotherProcessDoesNotHoldTheReport) {
  const int folder = ::open((dir_ / "bin").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);
  const pid_t pid = Start({"copied"});
  int status = 0;
  pid_t waited = 0;
  // Not a measure of speed: a bound on a hang, far above the second.
  const auto until = std::chrono::steady_clock::now() + 30s;
  while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  ::close(folder);
  if (waited == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the report waits for the lock";
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const std::string copied = ReadFile(dir_ / "out.txt");
  EXPECT_NE(copied.find("Message: ie_BadId"), std::string::npos) << copied;
  EXPECT_NE(copied.find("\nCrash log: not logged in " + LogPath().string() +
                        ": another program held the log for more than a second\n"),
            std::string::npos)
      << copied;
  EXPECT_FALSE(fs::exists(LogPath()));
}

// The script in scripts/ turns a fatal entry into function and file:line
// with the binaries whose build ids match: the probe's own frames, and
// libc's by name.
TEST_F(ProcessTest, FatalEntryIsSymbolisedAfterwardsByTheScript) {
  const int status = Run({"signal", "SEGV"});
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  const std::string command = std::string(SYMBOLIZE_COMMAND) + " " + LogPath().string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char chunk[4096];
  for (std::size_t n = 0; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  EXPECT_EQ(::pclose(pipe), 0) << out;
  EXPECT_NE(out.find("Call stack (symbolised):\n"), std::string::npos) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("main at \\S*tests/crash/crashprobe\\.cpp:[0-9]+ \\(")))
      << out;
  EXPECT_NE(out.find("__libc_start"), std::string::npos) << out;
}

// A FIFO at the log's path would hold the dying process for good: it dies
// of its signal at once, and the FIFO is left as it was.
TEST_F(ProcessTest, FatalSignalWithAFifoAtTheLogsPathDiesWithoutWaiting) {
  ASSERT_EQ(::mkfifo(LogPath().c_str(), 0644), 0);
  const pid_t pid = Start({"signal", "SEGV"});
  int status = 0;
  pid_t waited = 0;
  // Not a measure of speed: a bound on a hang, far above any run's time.
  const auto until = std::chrono::steady_clock::now() + 30s;
  while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  if (waited == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the probe hangs on the FIFO";
  }
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_TRUE(fs::is_fifo(LogPath()));
}

}  // namespace
}  // namespace quorvel::crash
