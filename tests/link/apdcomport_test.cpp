#include "link/apdcomport.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <grp.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "asnobody.h"
#include "link/apdexception.h"
#include "link/posixsystem.h"
#include "link/frames.h"
#include "porttestutil.h"
#include "support/ptypair.h"
#include "support/realports.h"
#include "sys/clock.h"

namespace quorvel::link {
namespace {

using namespace std::chrono_literals;
using testing::Describe;
using testing::RaisedBy;
using testing::WaitUntil;

constexpr const char* kNoSuchDevice = "/dev/quorvel-test-no-such-port";
constexpr const char* kBadIdText = "EBadId<EOpenComm<EAPDException<Exception -2001 "
                                   "\"ie_BadId - Specified comport doesn't exist\"";
constexpr const char* kAlreadyOpenText = "EAlreadyOpen<EOpenComm<EAPDException<Exception -2008 "
                                         "\"ie_Open - device already open\"";
constexpr const char* kTooSmallText = "EOutputBufferTooSmall<ESerialIO<EAPDException<Exception "
                                      "-3006 \"Output buffer too small for block\"";

// COM 1 and COM 2 are pseudo-terminals, COM 3 does not exist, COM 4 is a
// device that is not a terminal.
class ComPortTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetDeviceNameForTesting([this](std::uint16_t n) -> std::string {
      if (n == 1 || n == 2) return pty_[n - 1].SlavePath();
      if (n == 4) return "/dev/null";
      return kNoSuchDevice;
    });
  }
  void TearDown() override { test::RefuseRealPorts(); }

  test::PtyPair& Com(int n) { return pty_[n - 1]; }

  // Whether someone holds the device with TIOCEXCL, and with flock.
  static bool Exclusive(test::PtyPair& pty) {
    int exclusive = 0;
    EXPECT_EQ(::ioctl(pty.SlaveFd(), TIOCGEXCL, &exclusive), 0);
    return exclusive != 0;
  }
  static bool Locked(test::PtyPair& pty) {
    const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);  // root passes TIOCEXCL
    EXPECT_GE(fd, 0);
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
  }
  // The far end stops taking bytes: the writer's next write waits for ever.
  static void Stall(test::PtyPair& pty) { ASSERT_EQ(::tcflow(pty.SlaveFd(), TCOOFF), 0); }

  // An open port on COM 1 whose writer is stuck in a write, with `queued`
  // bytes waiting behind it in the output queue.
  void OpenStalled(TApdComPort& port, const std::string& queued) {
    Stall(Com(1));
    port.SendFrame("\x02" "0stuck\x03");
    ASSERT_TRUE(WaitUntil([&] { return port.OutBuffUsed() == 0; })) << "writer took nothing";
    port.SendFrame(queued);
    ASSERT_EQ(port.OutBuffUsed(), queued.size());
  }

private:
  test::PtyPair pty_[2];
};

// The fixture hands over the line as the driver makes it, so that the
// component's own raw setting is what the tests see.
TEST(PtyFixture, HandsOverTheDriversCookedLine) {
  test::PtyPair pty;
  termios tio{};
  ASSERT_EQ(::tcgetattr(pty.SlaveFd(), &tio), 0);
  EXPECT_NE(tio.c_lflag & ICANON, 0u);
  EXPECT_NE(tio.c_lflag & ECHO, 0u);
  EXPECT_NE(tio.c_oflag & OPOST, 0u);
  EXPECT_NE(tio.c_iflag & IXON, 0u);
}

// After a test, COM numbers are refused again, not given back to the
// platform's naming of real ports.
TEST(PortGuards, FixtureTearDownRefusesRealPortsAgain) {
  struct Probe : ComPortTest {
    void TestBody() override {}
    void Run() {
      SetUp();
      EXPECT_EQ(DeviceName(1), Com(1).SlavePath());
      TearDown();
    }
  };
  Probe probe;
  probe.Run();
  for (std::uint16_t n = 1; n <= 8; ++n) EXPECT_EQ(DeviceName(n), test::RefusedPortName(n));
}

TEST_F(ComPortTest, FirstSendOpensComOneWithTheLineSettings) {
  TApdComPort port;
  EXPECT_FALSE(port.Open());
  EXPECT_FALSE(Exclusive(Com(1)));
  port.SendFrame(BuildMaximumFrame("4000"));
  EXPECT_TRUE(port.Open());
  EXPECT_EQ(Com(1).Read(7, 2s), "\x02" "74000\x03");
  EXPECT_TRUE(Exclusive(Com(1)));
  EXPECT_TRUE(Locked(Com(1)));

  termios tio{};
  ASSERT_EQ(::tcgetattr(Com(1).SlaveFd(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B1200));
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B1200));
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | INPCK | ISTRIP | INLCR | ICRNL | IGNCR), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);

  // The same read back by stty, independently of our termios reading.
  const std::string command = "stty -F " + Com(1).SlavePath() + " -a";
  std::unique_ptr<FILE, int (*)(FILE*)> stty(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(stty);
  std::string said;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stty.get())) said.append(buffer, n);
  said = " " + said;
  for (char& c : said) {
    if (c == '\n' || c == ';') c = ' ';
  }
  for (const char* word : {" speed 1200 baud ", " cs8 ", " -parenb ", " -cstopb ", " -crtscts ",
                           " clocal ", " cread ", " -ixon ", " -ixoff ", " -ixany ", " -icanon ",
                           " -echo ", " -opost ", " -isig "}) {
    EXPECT_NE(said.find(word), std::string::npos) << word << " not in: " << said;
  }
}

TEST_F(ComPortTest, FramesArriveWholeAndInOrder) {
  TApdComPort port;
  std::string sent;
  std::string arrived;
  constexpr int kFrames = 1000;
  std::size_t total = 0;
  for (int i = 0; i < kFrames; ++i) total += BuildColorLevelFrame('Y', i % 2, Level::Low, std::to_string(i)).size();
  // Opened before the reader's time starts: on a loaded machine the opening's
  // holder scan may take longer than the reader would wait.
  port.SetOpen(true);
  std::thread reader([&] { arrived = Com(1).Read(total, 20s); });
  for (int i = 0; i < kFrames; ++i) {
    const sys::AnsiString frame = BuildColorLevelFrame('Y', i % 2, Level::Low, std::to_string(i));
    // Back to back, as fast as the queue takes them.
    ASSERT_TRUE(WaitUntil([&] { return port.OutBuffUsed() + frame.size() <= TApdComPort::kOutSize; }));
    port.SendFrame(frame);
    sent += frame;
  }
  reader.join();
  EXPECT_EQ(arrived.size(), sent.size());
  EXPECT_TRUE(arrived == sent) << "frames mixed or lost";
}

TEST_F(ComPortTest, EmptyStringOpensAndQueuesNothing) {
  TApdComPort port;
  port.SendFrame("");
  EXPECT_TRUE(port.Open());
  EXPECT_TRUE(Exclusive(Com(1)));
  EXPECT_EQ(port.OutBuffUsed(), 0u);
  port.SendFrame("\x02" "0\x03");
  EXPECT_EQ(Com(1).Read(3, 2s), "\x02" "0\x03");  // the first byte is the frame's own
}

TEST_F(ComPortTest, QueueTakesExactlyOutSize) {
  TApdComPort port;
  port.SetOpen(true);
  const std::string too_long(TApdComPort::kOutSize + 1, 'x');
  EXPECT_EQ(Describe(RaisedBy([&] { port.SendFrame(too_long); })), kTooSmallText);
  EXPECT_EQ(port.OutBuffUsed(), 0u);
  EXPECT_TRUE(port.Open());
  const std::string full(TApdComPort::kOutSize, 'y');
  port.SendFrame(full);
  EXPECT_EQ(Com(1).Read(TApdComPort::kOutSize, 2s), full);
  EXPECT_EQ(Com(1).ReadUntilQuiet(50ms), "");  // and nothing of the refused string
}

TEST_F(ComPortTest, FullQueueRefusesWholeFrame) {
  TApdComPort port;
  OpenStalled(port, std::string(TApdComPort::kOutSize - 3, 'q'));
  EXPECT_EQ(Describe(RaisedBy([&] { port.SendFrame("\x02" "12\x03"); })), kTooSmallText);
  EXPECT_EQ(port.OutBuffUsed(), TApdComPort::kOutSize - 3);
  port.SendFrame("\x02" "0\x03");  // exactly to 4096
  EXPECT_EQ(port.OutBuffUsed(), TApdComPort::kOutSize);
  EXPECT_EQ(Describe(RaisedBy([&] { port.SendFrame("z"); })), kTooSmallText);
}

TEST_F(ComPortTest, SameComNumberKeepsPortAndQueue) {
  TApdComPort port;
  OpenStalled(port, "\x02" "7123\x03");
  port.SetComNumber(1);
  EXPECT_TRUE(port.Open());
  EXPECT_EQ(port.OutBuffUsed(), 6u);  // not discarded
  ASSERT_EQ(::tcflow(Com(1).SlaveFd(), TCOON), 0);
  EXPECT_EQ(Com(1).Read(14, 2s), "\x02" "0stuck\x03\x02" "7123\x03");
}

TEST_F(ComPortTest, OtherComNumberWhileClosedTouchesNoDevice) {
  TApdComPort port;
  port.SetComNumber(2);
  EXPECT_EQ(port.ComNumber(), 2);
  EXPECT_FALSE(port.Open());
  EXPECT_FALSE(Exclusive(Com(2)));
  port.SendFrame("\x02" "21\x03");
  EXPECT_TRUE(Exclusive(Com(2)));
  EXPECT_FALSE(Exclusive(Com(1)));
  EXPECT_EQ(Com(2).Read(4, 2s), "\x02" "21\x03");
}

TEST_F(ComPortTest, OtherComNumberWhileOpenDiscardsAndReopens) {
  TApdComPort port;
  OpenStalled(port, "\x02" "7old\x03");
  port.SetComNumber(2);
  EXPECT_TRUE(port.Open());
  EXPECT_EQ(port.ComNumber(), 2);
  EXPECT_EQ(port.OutBuffUsed(), 0u);  // the old port's bytes are gone
  EXPECT_FALSE(Exclusive(Com(1)));
  EXPECT_FALSE(Locked(Com(1)));
  EXPECT_TRUE(Exclusive(Com(2)));
  EXPECT_TRUE(Locked(Com(2)));
  port.SendFrame("\x02" "7new\x03");
  EXPECT_EQ(Com(2).ReadThrough('\x03', 2s), "\x02" "7new\x03");
  ASSERT_EQ(::tcflow(Com(1).SlaveFd(), TCOON), 0);
  EXPECT_EQ(Com(1).ReadUntilQuiet(50ms), "");
}

TEST_F(ComPortTest, ComNumberOfMissingPortRaisesAndLeavesPortClosed) {
  TApdComPort port;
  OpenStalled(port, "\x02" "0\x03");
  const int fds = testing::OpenFdCount();
  EXPECT_EQ(Describe(RaisedBy([&] { port.SetComNumber(3); })), kBadIdText);
  EXPECT_FALSE(port.Open());
  EXPECT_EQ(port.OutBuffUsed(), 0u);  // the old port's bytes went with its closing
  EXPECT_EQ(port.ComNumber(), 3);
  EXPECT_FALSE(Exclusive(Com(1)));
  EXPECT_LT(testing::OpenFdCount(), fds);  // COM 1 released, nothing of COM 3 kept
  EXPECT_EQ(Describe(RaisedBy([&] { port.SendFrame("\x02" "0\x03"); })), kBadIdText);
  EXPECT_FALSE(port.Open());
}

TEST_F(ComPortTest, OpenTrueOpensClosedPort) {
  TApdComPort port;
  port.SetOpen(true);
  EXPECT_TRUE(port.Open());
  EXPECT_TRUE(Exclusive(Com(1)));
  port.SendFrame("\x02" "10\x03");
  EXPECT_EQ(Com(1).Read(4, 2s), "\x02" "10\x03");
}

TEST_F(ComPortTest, OpenTrueOnOpenPortDoesNothing) {
  TApdComPort port;
  OpenStalled(port, "\x02" "0b\x03");
  port.SetOpen(true);
  EXPECT_TRUE(port.Open());
  EXPECT_EQ(port.OutBuffUsed(), 4u);  // nothing closed, nothing discarded
}

// Failures of opening that need no other user: each leaves the port closed,
// keeps no descriptor, and the next send tries again the same way.
TEST_F(ComPortTest, FailedOpeningRaisesAndIsRetried) {
  struct Case {
    const char* what;
    std::uint16_t com;
    std::function<void()> arrange;
    std::string raised;
  };
  std::unique_ptr<testing::HolderProcess> holder;
  const Case kCases[] = {
      {"no such device", 3, [] {}, kBadIdText},
      {"held by another process's flock", 1,
       [&] {
         holder = std::make_unique<testing::HolderProcess>(Com(1).SlavePath(),
                                                           testing::HolderProcess::How::kFlock);
         ASSERT_TRUE(holder->Holds());
       },
       kAlreadyOpenText},
      {"not a terminal", 4, [] {},
       "EInOutError<Exception " + std::to_string(ENOTTY) + " \"Inappropriate ioctl for device\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const int fds = testing::OpenFdCount();
    TApdComPort port;
    port.SetComNumber(c.com);
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(Describe(RaisedBy([&] { port.SendFrame("\x02" "0\x03"); })), c.raised);
      EXPECT_FALSE(port.Open());
      EXPECT_EQ(testing::OpenFdCount(), fds);
    }
    EXPECT_EQ(Describe(RaisedBy([&] { port.SetOpen(true); })), c.raised);
    EXPECT_FALSE(port.Open());
    holder.reset();
  }
}

TEST_F(ComPortTest, DeviceHeldWithTiocexclIsAlreadyOpenForOthers) {
  // Root passes TIOCEXCL, so the second opener runs as nobody.
  const int holder = ::open(Com(1).SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
  ASSERT_EQ(::chmod(Com(1).SlavePath().c_str(), 0666), 0);
  const auto said = testing::RunAsNobody([] {
    TApdComPort port;
    return Describe(RaisedBy([&] { port.SendFrame("\x02" "0\x03"); }));
  });
  ::ioctl(holder, TIOCNXCL);
  ::close(holder);
  if (!said) GTEST_SKIP() << "needs root and the user nobody";
  EXPECT_EQ(*said, kAlreadyOpenText);
}

TEST_F(ComPortTest, PermissionDeniedSaysWhoMayUseThePort) {
  // Owner root, group root, mode 0600: joining the group would not help.
  ASSERT_EQ(::chown(Com(1).SlavePath().c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(Com(1).SlavePath().c_str(), 0600), 0);
  const auto said = testing::RunAsNobody([] {
    TApdComPort port;
    return Describe(RaisedBy([&] { port.SendFrame("\x02" "0\x03"); }));
  });
  if (!said) GTEST_SKIP() << "needs root and the user nobody";
  EXPECT_EQ(*said, "EInOutError<Exception " + std::to_string(EACCES) + " \"Permission denied: " +
                       Com(1).SlavePath() + ". Its mode 0600 lets its owner \"root\" read and write it.\"");
  // Group dialout-style, 0660: now the group is the advice.
  ASSERT_EQ(::chmod(Com(1).SlavePath().c_str(), 0660), 0);
  const auto said_group = testing::RunAsNobody([] {
    TApdComPort port;
    return Describe(RaisedBy([&] { port.SendFrame("\x02" "0\x03"); }));
  });
  ASSERT_TRUE(said_group);
  EXPECT_EQ(*said_group, "EInOutError<Exception " + std::to_string(EACCES) + " \"Permission denied: " +
                             Com(1).SlavePath() + ". To use this port the user must be a member of the group "
                             "\"root\" that owns it, and log in again.\"");
}

TEST_F(ComPortTest, VanishedDeviceStopsTransmissionSilently) {
  auto port = std::make_unique<TApdComPort>();
  port->SendFrame("\x02" "0\x03");
  ASSERT_EQ(Com(1).Read(3, 2s), "\x02" "0\x03");
  Com(1).CloseMaster();
  // The writer meets EIO on this frame and stops; no exception anywhere.
  port->SendFrame("\x02" "70\x03");
  ASSERT_TRUE(WaitUntil([&] { return port->OutBuffUsed() == 0; }));

  const auto cpu_before = testing::ProcessCpuTime();
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(testing::ProcessCpuTime() - cpu_before, 50ms) << "something spins";

  // From now on frames only fill the queue, until a frame does not fit.
  const std::string frame = BuildMaximumFrame("123");  // 6 bytes
  std::size_t sent = 0;
  while (sent + frame.size() <= TApdComPort::kOutSize) {
    port->SendFrame(frame);
    sent += frame.size();
  }
  EXPECT_EQ(port->OutBuffUsed(), sent);
  EXPECT_EQ(Describe(RaisedBy([&] { port->SendFrame(frame); })), kTooSmallText);
  EXPECT_EQ(port->OutBuffUsed(), sent);
  EXPECT_TRUE(port->Open());
  port.reset();  // closes without waiting for anything
}

TEST_F(ComPortTest, StalledDeviceUsesNoCpuAndClosesPromptly) {
  auto port = std::make_unique<TApdComPort>();
  OpenStalled(*port, "\x02" "0waiting\x03");
  const auto cpu_before = testing::ProcessCpuTime();
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(testing::ProcessCpuTime() - cpu_before, 50ms) << "something spins";
  port.reset();  // the writer is blocked in a write: closing must still end it
  EXPECT_FALSE(Exclusive(Com(1)));
  EXPECT_FALSE(Locked(Com(1)));
}

// Sends `block` again and again, a millisecond apart, until the full queue
// refuses one (the far end reading nothing); false if it never did.
bool SendUntilRefused(TApdComPort& port, const std::string& block) {
  for (int i = 0; i < 1000; ++i) {
    if (RaisedBy([&] { port.SendFrame(block); }).has_value()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST_F(ComPortTest, UnreadMasterFillsUpAndClosingStillReturns) {
  // A real full buffer rather than stopped output: the pty takes about
  // 18 KiB before its writer has to wait.
  auto port = std::make_unique<TApdComPort>();
  const std::string block(1024, 'f');
  ASSERT_TRUE(SendUntilRefused(*port, block)) << "the writer never had to wait";
  // As the pty frees a little room, the writer may take the whole queue once
  // more and then wait again: fill it anew, so that the port closes with
  // bytes still queued.
  for (int i = 0; i < 100 && port->OutBuffUsed() == 0; ++i) {
    (void)RaisedBy([&] { port->SendFrame(block); });
  }
  ASSERT_GT(port->OutBuffUsed(), 0u);
  port.reset();
  EXPECT_FALSE(Exclusive(Com(1)));
}

// With the far end reading nothing, the driver holds far more than the pty's
// line buffer (about 4 KiB): closing and a port switch discard its output,
// so what still reaches the far end is at most that line buffer. A close
// that flushed only the input would leave some 22 KB to come out.
TEST_F(ComPortTest, ClosingAndSwitchingDiscardTheDriversOutput) {
  for (const bool switching : {false, true}) {
    SCOPED_TRACE(switching ? "port switch" : "close");
    auto port = std::make_unique<TApdComPort>();
    ASSERT_TRUE(SendUntilRefused(*port, std::string(1024, 'f'))) << "the writer never had to wait";
    if (switching) {
      port->SetComNumber(2);
      EXPECT_TRUE(port->Open());
    } else {
      port.reset();
    }
    const std::size_t left = Com(1).ReadUntilQuiet(100ms).size();
    EXPECT_LE(left, 4096u) << "the driver's output was not discarded";
    port.reset();
    Com(2).ReadUntilQuiet(20ms);
  }
}

// The device calls of the backend, passed on to the system and recorded: a
// pseudo-terminal has no modem lines to show DTR and RTS, and cannot show
// how many bytes one write was handed.
class RecordedCalls final {
public:
  RecordedCalls() {
    std::lock_guard lock(mutex_);
    ioctls_.clear();
    writes_.clear();
    SetPosixCallsForTesting(&kCalls);
  }
  ~RecordedCalls() { SetPosixCallsForTesting(nullptr); }
  RecordedCalls(const RecordedCalls&) = delete;
  RecordedCalls& operator=(const RecordedCalls&) = delete;

  // (request, the int argument where there is one) of each ioctl.
  static std::vector<std::pair<unsigned long, int>> Ioctls() {
    std::lock_guard lock(mutex_);
    return ioctls_;
  }
  // The size handed to each write, taken or not.
  static std::vector<std::size_t> Writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }

private:
  static int Ioctl(int fd, unsigned long request, void* arg) {
    {
      std::lock_guard lock(mutex_);
      const bool has_int = request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET;
      ioctls_.emplace_back(request, has_int ? *static_cast<int*>(arg) : 0);
    }
    return ::ioctl(fd, request, arg);
  }
  static ssize_t Write(int fd, const void* data, std::size_t size) {
    {
      std::lock_guard lock(mutex_);
      writes_.push_back(size);
    }
    return ::write(fd, data, size);
  }

  static int Open(const char* path, int flags) { return ::open(path, flags); }

  static constexpr PosixCalls kCalls{&Open, &Ioctl, &Write};
  static inline std::mutex mutex_;
  static inline std::vector<std::pair<unsigned long, int>> ioctls_;
  static inline std::vector<std::size_t> writes_;
};

TEST_F(ComPortTest, OpeningRaisesDtrAndRts) {
  RecordedCalls calls;
  TApdComPort port;
  port.SetOpen(true);
  const auto ioctls = RecordedCalls::Ioctls();
  const std::pair<unsigned long, int> raise{TIOCMBIS, TIOCM_DTR | TIOCM_RTS};
  EXPECT_EQ(std::count(ioctls.begin(), ioctls.end(), raise), 1) << "DTR and RTS not raised";
  // Nothing lowers them while the port is open.
  for (const auto& [request, lines] : ioctls) EXPECT_NE(request, static_cast<unsigned long>(TIOCMBIC));
}

// Every device call of an opening goes through the seam, the look at
// another holder's exclusive mode included: a seam that reports the mode set
// (as a holder that root passes would) refuses the port.
class ExclusiveElsewhere final {
public:
  ExclusiveElsewhere() { SetPosixCallsForTesting(&kCalls); }
  ~ExclusiveElsewhere() { SetPosixCallsForTesting(nullptr); }
  ExclusiveElsewhere(const ExclusiveElsewhere&) = delete;
  ExclusiveElsewhere& operator=(const ExclusiveElsewhere&) = delete;

private:
  static int Ioctl(int fd, unsigned long request, void* arg) {
    if (request == TIOCGEXCL) {
      *static_cast<int*>(arg) = 1;
      return 0;
    }
    return ::ioctl(fd, request, arg);
  }
  static ssize_t Write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
  static int Open(const char* path, int flags) { return ::open(path, flags); }
  static constexpr PosixCalls kCalls{&Open, &Ioctl, &Write};
};

TEST_F(ComPortTest, ExclusiveModeIsReadThroughTheSeam) {
  const int fds = testing::OpenFdCount();
  ExclusiveElsewhere seam;
  TApdComPort port;
  EXPECT_EQ(Describe(RaisedBy([&] { port.SetOpen(true); })), kAlreadyOpenText);
  EXPECT_FALSE(port.Open());
  EXPECT_EQ(testing::OpenFdCount(), fds);
}

TEST_F(ComPortTest, WriterTakesEveryQueuedByteAtOnce) {
  RecordedCalls calls;
  TApdComPort port;
  OpenStalled(port, std::string(3000, 'a') + std::string(1000, 'b'));
  ASSERT_EQ(::tcflow(Com(1).SlaveFd(), TCOON), 0);
  const std::string want = "\x02" "0stuck\x03" + std::string(3000, 'a') + std::string(1000, 'b');
  EXPECT_EQ(Com(1).Read(want.size(), 2s), want);
  // The stuck frame (tried until the line moved), then the 4000 bytes whole.
  const auto writes = RecordedCalls::Writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back(), 4000u);
  for (std::size_t size : writes) EXPECT_TRUE(size == 8 || size == 4000) << size;
}

TEST_F(ComPortTest, BytesFromTheConverterAreIgnoredAndDiscarded) {
  auto port = std::make_unique<TApdComPort>();
  port->SendFrame("\x02" "0\x03");
  EXPECT_EQ(Com(1).Write("reply from the converter"), 24u);
  port->SendFrame("\x02" "7\x03");
  EXPECT_EQ(Com(1).Read(6, 2s), "\x02" "0\x03\x02" "7\x03");
  port.reset();
  int waiting = -1;
  ASSERT_EQ(::ioctl(Com(1).SlaveFd(), FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0);
}

TEST_F(ComPortTest, FramesSentInsideAPacingWaitGoOutInOrder) {
  sys::FakeClock clock(55 * 100);
  {
    TApdComPort port(clock);
    port.SendFrame(BuildColorTriggerFrame('G', 1, true));
    int calls = 0;
    port.PacingWait([&](std::chrono::milliseconds timeout) {
      // A click 110 ms into the wait, handled inside it, sends its frame
      // (and paces it); then no more messages come.
      if (++calls == 1) {
        clock.Advance(110);
        port.SendFrame(BuildAlarmFrame(2, 1));
        port.PacingWait([&](std::chrono::milliseconds inner) {
          clock.Advance(static_cast<std::uint64_t>(inner.count()));
        });
        return;
      }
      clock.Advance(static_cast<std::uint64_t>(timeout.count()));
    });
    // The nested wait ran whole (to 7645 ms, its own 37th boundary); the
    // outer one, due at 7535 ms, ended at its first check after that.
    EXPECT_EQ(clock.NowMs(), 7645u);
    EXPECT_EQ(calls, 1);
    port.SendFrame(BuildColorLevelFrame('G', 1, Level::Low, "500"));
    EXPECT_EQ(Com(1).Read(19, 2s), "\x02" "8G11\x03" "\x02" "21\x03" "\x02" "9G10500\x03");
  }
}

}  // namespace
}  // namespace quorvel::link
