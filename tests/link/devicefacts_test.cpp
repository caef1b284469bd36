// The sysfs and /proc look-ups on trees of the test, and the /proc one on
// this machine with a real holder.

#include "link/devicefacts.h"

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace quorvel::link
