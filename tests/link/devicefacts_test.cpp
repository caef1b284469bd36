// The sysfs and /proc look-ups on trees of the test, and the /proc one on
// this machine with a real holder.

#include "link/devicefacts.h"

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "asnobody.h"
#include "countingfuse.h"
#include "porttestutil.h"
#include "support/ptypair.h"

namespace quorvel::link {
namespace {

dev_t RdevOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_rdev;
}

TEST(DeviceFacts, UartAbsentOnlyWhenSysfsSaysTypeZero) {
  testing::TempDir sys;
  const dev_t port = makedev(4, 65);
  const struct {
    const char* type;  // nullptr: no entry
    bool absent;
  } kCases[] = {{"0\n", true}, {"0", true}, {"4\n", false}, {"14\n", false}, {"", false},
                {"x\n", false}, {nullptr, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type ? c.type : "(none)");
    std::filesystem::remove_all(sys.Path() + "/dev");
    if (c.type) sys.Write("dev/char/4:65/type", c.type);
    EXPECT_EQ(UartAbsent(sys.Path(), port), c.absent);
  }
  // The entry of another device number says nothing about this one.
  sys.Write("dev/char/4:64/type", "0\n");
  EXPECT_FALSE(UartAbsent(sys.Path(), port));
}

TEST(DeviceFacts, TerminalsAreTheTtyClassAndPseudoTerminals) {
  testing::TempDir sys;
  sys.Link("dev/char/4:64/subsystem", "../../../../class/tty");
  sys.Link("dev/char/188:0/subsystem", "../../../../../../../../class/tty");
  sys.Link("dev/char/1:3/subsystem", "../../../class/mem");
  sys.Link("dev/char/10:1/subsystem", "../../../class/misc");
  const struct {
    dev_t rdev;
    bool terminal;
  } kCases[] = {{makedev(4, 64), true},  {makedev(188, 0), true}, {makedev(1, 3), false},
                {makedev(10, 1), false}, {makedev(136, 7), true}, {makedev(143, 0), true},
                {makedev(144, 0), false}, {makedev(4, 65), false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(major(c.rdev)) + ":" + std::to_string(minor(c.rdev)));
    EXPECT_EQ(IsTerminalDevice(sys.Path(), c.rdev), c.terminal);
  }
}

TEST(DeviceFacts, HolderFoundInAFakeProcTree) {
  test::PtyPair pty;
  test::PtyPair other;
  testing::TempDir proc;
  const std::string self = std::to_string(::getpid());
  proc.Link(self + "/fd/5", pty.SlavePath());        // ourselves: not another holder
  proc.Link("self/fd/5", pty.SlavePath());           // not a process id
  proc.Link("4242/fd/0", "/dev/null");
  proc.Link("4242/fd/1", other.SlavePath());
  proc.Link("4243/fd/7", "/nonexistent/quorvel-gone");  // closed meanwhile
  proc.Write("4244/status", "");                     // no fd folder to look at
  // Each process runs a program (a kernel thread has no program link).
  for (const char* pid : {"4242", "4243", "4244", "4245"}) proc.Link(std::string(pid) + "/exe", "/bin/sleep");
  proc.Link(self + "/exe", "/bin/sleep");
  proc.Link("4246/fd/3", other.SlavePath());  // a kernel thread: passed over
  EXPECT_EQ(OtherProcessHolding(proc.Path(), RdevOf(other.SlavePath())), 4242);
  EXPECT_EQ(OtherProcessHolding(proc.Path(), RdevOf(pty.SlavePath())), 0);
  proc.Link("4245/fd/3", pty.SlavePath());
  EXPECT_EQ(OtherProcessHolding(proc.Path(), RdevOf(pty.SlavePath())), 4245);
  EXPECT_EQ(OtherProcessHolding(proc.Path() + "/missing", RdevOf(pty.SlavePath())), 0);
}

TEST(DeviceFacts, HolderFoundInProc) {
  test::PtyPair pty;
  const dev_t rdev = RdevOf(pty.SlavePath());
  EXPECT_EQ(OtherProcessHolding("/proc", rdev), 0) << "this process's own descriptor counts";
  // A program that opened the device on its standard input.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, pty.SlavePath().c_str(), O_RDWR | O_NOCTTY, 0);
  const char* argv[] = {"sleep", "60", nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawnp(&child, "sleep", &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_TRUE(testing::WaitUntil([&] { return OtherProcessHolding("/proc", rdev) == child; }));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(OtherProcessHolding("/proc", rdev), 0);
}

// An ordinary user finds a holder among its own processes, passing over
// everyone else's.
TEST(DeviceFacts, OrdinaryUserFindsItsOwnHolder) {
  test::PtyPair pty;
  const dev_t rdev = RdevOf(pty.SlavePath());
  ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0666), 0);
  const std::string path = pty.SlavePath();
  const auto said = testing::RunAsNobody([&] {
    int ready[2];
    if (::pipe(ready) != 0) return std::string("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
      // As a process of the user's session is: one that changed its user
      // is not, and then only root may look into it.
      ::prctl(PR_SET_DUMPABLE, 1);
      const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
      const char byte = fd >= 0 ? 'y' : 'n';
      [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
      ::pause();
      ::_exit(0);
    }
    char byte = 0;
    const bool opened = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    const pid_t found = OtherProcessHolding("/proc", rdev);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (!opened) return std::string("the child could not open the device");
    return found == child ? std::string("found") : "found " + std::to_string(found);
  });
  if (!said) GTEST_SKIP() << "needs root and the user nobody";
  EXPECT_EQ(*said, "found");
}

// A process holding a file on a FUSE file system: the scan asks that file
// system's server nothing, so a server that has stopped answering (a hung
// sshfs or gvfs) cannot hold it up. Runs in a mount namespace of its own;
// the limit only bounds a failure.
TEST(DeviceFacts, ScanAsksNoFileSystemServer) {
  const auto said = testing::RunInOwnMountNamespace(
      [] {
        char dir[] = "/tmp/quorvel-countingfuse-XXXXXX";
        if (::mkdtemp(dir) == nullptr) return std::string("no folder");
        std::string result;
        {
          testing::CountingFuse fuse(std::string(dir) + "/mnt");
          if (!fuse.Mounted()) return std::string("no fuse");
          int ready[2];
          if (::pipe(ready) != 0) return std::string("no pipe");
          const pid_t holder = ::fork();
          if (holder == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = ::open(fuse.FilePath().c_str(), O_RDONLY);
            const char byte = fd >= 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
            ::pause();
            ::_exit(0);
          }
          char byte = 0;
          if (::read(ready[0], &byte, 1) != 1 || byte != 'y') {
            result = "holder could not open the file";
          } else {
            fuse.CountAttributeRequestsOf(static_cast<pid_t>(::gettid()));
            const pid_t found = OtherProcessHolding("/proc", makedev(1, 250));
            result = "found " + std::to_string(found) + ", asked the server " +
                     std::to_string(fuse.AttributeRequests()) + " times";
          }
          ::kill(holder, SIGKILL);
          ::waitpid(holder, nullptr, 0);
        }
        ::rmdir((std::string(dir) + "/mnt").c_str());
        ::rmdir(dir);
        return result;
      },
      /*limit_seconds=*/10);
  if (!said) GTEST_SKIP() << "needs root";
  if (*said == "no fuse") GTEST_SKIP() << "no FUSE here";
  EXPECT_EQ(*said, "found 0, asked the server 0 times");
}

}  // namespace
}  // namespace quorvel::link
