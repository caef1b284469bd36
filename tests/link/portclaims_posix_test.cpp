// How the POSIX backend decides that a port is held by someone else or does
// not exist, on pseudo-terminals: the UUCP lock file, another process that
// has the device open however it opened it, another holder's exclusive mode
// (never cleared by a failed opening), a node without a UART behind it, an
// open failing with EIO, and the COM number links of USB adapters. The lock
// folder and sysfs are temporary trees of the test.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <cstring>
#include <string>

#include "asnobody.h"
#include "link/apdcomport.h"
#include "link/posixsystem.h"
#include "link/serialbackend.h"
#include "porttestutil.h"
#include "support/ptypair.h"
#include "support/realports.h"

namespace quorvel::link {
namespace {

using testing::GonePid;
using testing::LockText;
using testing::ReadFile;

using namespace std::chrono_literals;
using testing::Describe;
using testing::HolderProcess;
using testing::RaisedBy;

constexpr const char* kBadIdText = "EBadId<EOpenComm<EAPDException<Exception -2001 "
                                   "\"ie_BadId - Specified comport doesn't exist\"";
constexpr const char* kAlreadyOpenText = "EAlreadyOpen<EOpenComm<EAPDException<Exception -2008 "
                                         "\"ie_Open - device already open\"";

// Counts the backend's openings of devices.
class CountedOpens final {
public:
  CountedOpens() {
    count_ = 0;
    SetPosixCallsForTesting(&kCalls);
  }
  ~CountedOpens() { SetPosixCallsForTesting(nullptr); }
  CountedOpens(const CountedOpens&) = delete;
  CountedOpens& operator=(const CountedOpens&) = delete;
  static int Count() { return count_; }

private:
  static int Open(const char* path, int flags) {
    ++count_;
    return ::open(path, flags);
  }
  static int Ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
  static ssize_t Write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
  static constexpr PosixCalls kCalls{&Open, &Ioctl, &Write};
  static inline std::atomic<int> count_{0};
};

// COM 1 and COM 2 are pseudo-terminals; the lock folder, sysfs and the COM
// number links are folders of the test.
class PortClaimsTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = CurrentPosixPaths();
    PosixPaths paths = saved_;
    paths.lock_dir = tree_.Path() + "/lock";
    paths.sys = tree_.Path() + "/sys";
    paths.by_com = tree_.Path() + "/by-com";
    std::filesystem::create_directories(paths.lock_dir);
    std::filesystem::create_directories(paths.sys);
    SetPosixPathsForTesting(paths);
    SetDeviceNameForTesting([this](std::uint16_t n) -> std::string {
      if (n == 1 || n == 2) return pty_[n - 1].SlavePath();
      return test::RefusedPortName(n);
    });
  }
  void TearDown() override {
    test::RefuseRealPorts();
    SetPosixPathsForTesting(saved_);
  }

  test::PtyPair& Com(int n) { return pty_[n - 1]; }
  // The lock file of COM n's device: LCK..pts_<k>.
  std::string LockOf(int n) {
    std::string name = Com(n).SlavePath().substr(5);
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    return tree_.Path() + "/lock/LCK.." + name;
  }
  bool Exclusive(int n) {
    int exclusive = 0;
    EXPECT_EQ(::ioctl(Com(n).SlaveFd(), TIOCGEXCL, &exclusive), 0);
    return exclusive != 0;
  }
  // Writes <sys>/dev/char/<major>:<minor>/type for COM n's device.
  void SysfsType(int n, const std::string& type) {
    struct stat st {};
    ASSERT_EQ(::stat(Com(n).SlavePath().c_str(), &st), 0);
    tree_.Write("sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                    std::to_string(minor(st.st_rdev)) + "/type",
                type);
  }
  const testing::TempDir& Tree() const { return tree_; }

private:
  testing::TempDir tree_;
  PosixPaths saved_;
  test::PtyPair pty_[2];
};

// Each way another program may hold COM 1: the opening fails with
// EAlreadyOpen, leaves the holder's lock file and exclusive mode as they
// were, keeps no descriptor, and the port stays closed.
TEST_F(PortClaimsTest, PortHeldAnyWayIsAlreadyOpenAndLeftAsItWas) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool exclusive_after;
    bool opened;  // whether our side opened the device before it knew
  };
  std::unique_ptr<HolderProcess> holder;
  const Case kCases[] = {
      {"UUCP lock file of a live process",
       [&] { Tree().Write("lock/" + LockOf(1).substr(LockOf(1).rfind('/') + 1), LockText(1)); },
       false, false},
      {"plain open() by another process, no lock at all",
       [&] {
         holder = std::make_unique<HolderProcess>(Com(1).SlavePath(), HolderProcess::How::kOpen);
         ASSERT_TRUE(holder->Holds());
       },
       false, false},
      {"another process with flock and TIOCEXCL",
       [&] {
         holder = std::make_unique<HolderProcess>(Com(1).SlavePath(), HolderProcess::How::kFlockExclusive);
         ASSERT_TRUE(holder->Holds());
       },
       true, false},
      {"TIOCEXCL set on a descriptor of this process",
       [&] { ASSERT_EQ(::ioctl(Com(1).SlaveFd(), TIOCEXCL), 0); },
       true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const std::string lock_before = ReadFile(LockOf(1));
    const int fds = testing::OpenFdCount();
    TApdComPort port;
    {
      CountedOpens opens;
      EXPECT_EQ(Describe(RaisedBy([&] { port.SendFrame("\x02" "0\x03"); })), kAlreadyOpenText);
      EXPECT_EQ(CountedOpens::Count() > 0, c.opened) << "opened a device another program holds";
    }
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(testing::OpenFdCount(), fds);
    EXPECT_EQ(Exclusive(1), c.exclusive_after) << "another holder's exclusive mode was changed";
    EXPECT_EQ(ReadFile(LockOf(1)), lock_before);
    // Clear up for the next case.
    holder.reset();
    ::ioctl(Com(1).SlaveFd(), TIOCNXCL);
    std::filesystem::remove(LockOf(1));
  }
}

// A holder that keeps only to flock and that this user cannot see in /proc
// (root's process, looked at as nobody) is still turned away.
TEST_F(PortClaimsTest, FlockOfAnUnseenProcessIsAlreadyOpen) {
  HolderProcess holder(Com(1).SlavePath(), HolderProcess::How::kFlock);
  ASSERT_TRUE(holder.Holds());
  ASSERT_EQ(::chmod(Com(1).SlavePath().c_str(), 0666), 0);
  const auto said = testing::RunAsNobody([] {
    TApdComPort port;
    return Describe(RaisedBy([&] { port.SendFrame("\x02" "0\x03"); }));
  });
  if (!said) GTEST_SKIP() << "needs root and the user nobody";
  EXPECT_EQ(*said, kAlreadyOpenText);
}

TEST_F(PortClaimsTest, OpeningTakesTheLockFileAndClosingRemovesIt) {
  auto port = std::make_unique<TApdComPort>();
  port->SendFrame("\x02" "0\x03");
  EXPECT_EQ(ReadFile(LockOf(1)), LockText(::getpid()));
  port->SetComNumber(2);
  EXPECT_FALSE(std::filesystem::exists(LockOf(1)));
  EXPECT_EQ(ReadFile(LockOf(2)), LockText(::getpid()));
  // A second component of this process finds COM 2 taken.
  TApdComPort other;
  other.SetComNumber(2);
  EXPECT_EQ(Describe(RaisedBy([&] { other.SetOpen(true); })), kAlreadyOpenText);
  EXPECT_EQ(ReadFile(LockOf(2)), LockText(::getpid()));
  port.reset();
  EXPECT_FALSE(std::filesystem::exists(LockOf(2)));
  EXPECT_EQ(std::filesystem::directory_iterator(Tree().Path() + "/lock"),
            std::filesystem::directory_iterator())
      << "temporary files left in the lock folder";
}

TEST_F(PortClaimsTest, StaleLockFileIsReplaced) {
  const struct {
    const char* what;
    std::string text;
  } kCases[] = {
      {"owner gone", LockText(GonePid())},
      {"no process id in it", "garbage\n"},
      {"empty", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Tree().Write("lock/" + LockOf(1).substr(LockOf(1).rfind('/') + 1), c.text);
    {
      TApdComPort port;
      port.SendFrame("\x02" "0\x03");
      EXPECT_TRUE(port.Open());
      EXPECT_EQ(ReadFile(LockOf(1)), LockText(::getpid()));
      EXPECT_EQ(Com(1).Read(3, 2s), "\x02" "0\x03");
    }
    EXPECT_FALSE(std::filesystem::exists(LockOf(1)));
  }
}

// A stale lock file the user cannot remove (root's, in a sticky lock
// folder) refuses the port with the usual words and a second line that
// names the file, its owner and the process it names.
TEST_F(PortClaimsTest, StaleLockThatCannotBeRemovedIsNamed) {
  const int gone = GonePid();
  Tree().Write("lock/" + LockOf(1).substr(LockOf(1).rfind('/') + 1), LockText(gone));
  ASSERT_EQ(::chmod((Tree().Path() + "/lock").c_str(), 01777), 0);
  ASSERT_EQ(::chmod(Tree().Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(Com(1).SlavePath().c_str(), 0666), 0);
  const auto said = testing::RunAsNobody([] {
    TApdComPort port;
    return Describe(RaisedBy([&] { port.SendFrame("\x02" "0\x03"); }));
  });
  if (!said) GTEST_SKIP() << "needs root and the user nobody";
  // The usual words without their closing quote, then the second line.
  const std::string usual = std::string(kAlreadyOpenText).substr(0, std::strlen(kAlreadyOpenText) - 1);
  EXPECT_EQ(*said, usual + "\nThe lock file " + LockOf(1) + " (owner root) names process " + std::to_string(gone) +
                       ", which is not running, and cannot be removed: Operation not permitted.\"");
  EXPECT_EQ(ReadFile(LockOf(1)), LockText(gone));
}

// Whether a node has a UART behind it is read from sysfs by the opened
// device's own number.
TEST_F(PortClaimsTest, NodeWithoutUartIsBadId) {
  const struct {
    const char* type;  // nullptr: sysfs does not describe the device
    bool opens;
  } kCases[] = {{"0\n", false}, {"0", false}, {"4\n", true}, {"", true}, {nullptr, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type ? c.type : "(none)");
    std::filesystem::remove_all(Tree().Path() + "/sys/dev");
    if (c.type) SysfsType(1, c.type);
    TApdComPort port;
    const auto raised = RaisedBy([&] { port.SendFrame("\x02" "0\x03"); });
    EXPECT_EQ(port.Open(), c.opens);
    EXPECT_EQ(Describe(raised), c.opens ? "nothing raised" : kBadIdText);
    if (!c.opens) {
      EXPECT_FALSE(std::filesystem::exists(LockOf(1)));
      EXPECT_FALSE(Exclusive(1));
    }
  }
}

TEST_F(PortClaimsTest, OpenFailingWithEioIsBadId) {
  // A pseudo-terminal whose slave is still locked: opening it fails with EIO,
  // as a serial port node does when no hardware answers.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  const std::string slave = ::ptsname(master);
  const int probe = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  const int probe_error = errno;
  if (probe >= 0) ::close(probe);
  ASSERT_LT(probe, 0);
  ASSERT_EQ(probe_error, EIO);
  SetDeviceNameForTesting([&](std::uint16_t) { return slave; });
  TApdComPort port;
  EXPECT_EQ(Describe(RaisedBy([&] { port.SendFrame("\x02" "0\x03"); })), kBadIdText);
  EXPECT_FALSE(port.Open());
  ::close(master);
}

// COM n through the udev rule's link: the adapter behind it is opened, held
// and set up, its lock file named after the adapter's own device; a link
// whose adapter is gone is a port that does not exist.
TEST_F(PortClaimsTest, ComNumberLinkOpensTheAdapterBehindIt) {
  Tree().Link("by-com/COM3", Com(2).SlavePath());
  Tree().Link("by-com/COM4", "/dev/quorvel-test-adapter-gone");
  const std::string by_com = Tree().Path() + "/by-com/";
  SetDeviceNameForTesting([by_com](std::uint16_t n) {
    const std::string name = detail::PlatformDeviceName(n);
    // Only the test's own links: never a /dev/ttyS* fallback.
    return name.rfind(by_com, 0) == 0 ? name : test::RefusedPortName(n);
  });
  TApdComPort port;
  port.SetComNumber(3);
  port.SendFrame("\x02" "74000\x03");
  EXPECT_EQ(Com(2).Read(7, 2s), "\x02" "74000\x03");
  EXPECT_TRUE(Exclusive(2));
  termios tio{};
  ASSERT_EQ(::tcgetattr(Com(2).SlaveFd(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B1200));
  EXPECT_EQ(tio.c_lflag & ICANON, 0u);
  EXPECT_EQ(ReadFile(LockOf(2)), LockText(::getpid()));
  EXPECT_FALSE(std::filesystem::exists(Tree().Path() + "/lock/LCK..COM3"));

  EXPECT_EQ(Describe(RaisedBy([&] { port.SetComNumber(4); })), kBadIdText);
  EXPECT_FALSE(port.Open());
  EXPECT_FALSE(Exclusive(2));
  EXPECT_FALSE(std::filesystem::exists(LockOf(2)));
  EXPECT_EQ(std::filesystem::directory_iterator(Tree().Path() + "/lock"),
            std::filesystem::directory_iterator())
      << "a lock file made for a device that is not there";
}

}  // namespace
}  // namespace quorvel::link
