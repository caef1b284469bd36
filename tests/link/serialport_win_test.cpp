// The serial port as a Windows program: the Win32 backend's failure mapping,
// and the port itself on COM ports that are pseudo-terminals.
//
// The port tests need the arrangement scripts/test-wine.sh makes under Wine:
// COM1 and COM2 are pseudo-terminals whose other ends a helper reads, COM3
// has no device. The script names, in QUORVEL_WINE_CAPTURE, the folder where
// the helper keeps, for each COM n:
//   lineN.bin      every byte that arrived, in order;
//   lineN.termios  the line settings as the Unix side sees them;
//   lineN.hold     (made by the test) stop reading, so writes back up;
//                  the helper answers with lineN.held;
//   lineN.reset    (made by the test) restore the first settings and discard
//                  what waits; the helper removes the file when done.
// Without it the port tests skip: on a real Windows machine COM1 may well be
// a real line with something on it.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/apdcomport.h"
#include "link/apdexception.h"
#include "link/serialbackend.h"
#include "sys/exception.h"

namespace quorvel::link {
namespace {

using namespace std::chrono_literals;

// How a raised exception looks to the crash report.
struct Raised {
  std::string class_name;
  std::optional<int> code;  // EAPDException's or EInOutError's; none for the rest
  std::string message;
  bool is_open_comm = false;
};

Raised Inspect(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const sys::Exception& e) {
    Raised r{e.ClassName(), std::nullopt, e.Message(), dynamic_cast<const EOpenComm*>(&e) != nullptr};
    if (const auto* apd = dynamic_cast<const EAPDException*>(&e)) r.code = apd->ErrorCode();
    if (const auto* io = dynamic_cast<const sys::EInOutError*>(&e)) r.code = io->ErrorCode();
    return r;
  } catch (...) {
    return {"(not an Exception)", std::nullopt, "", false};
  }
}

template <typename Body>
Raised RaisedBy(Body&& body) {
  try {
    body();
  } catch (...) {
    return Inspect(std::current_exception());
  }
  return {"(nothing raised)", std::nullopt, "", false};
}

std::string Hex(const std::string& bytes, std::size_t limit = 64) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    char two[4];
    std::snprintf(two, sizeof two, "%02x ", static_cast<unsigned char>(bytes[i]));
    out += two;
  }
  if (bytes.size() > limit) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// ---------------------------------------------------------------------------
// The failure of an opening, by Windows error number.

struct OpenErrorCase {
  int os_error;
  const char* class_name;
  std::optional<int> code;
  bool is_open_comm;
  // The message; for system errors the system's own text, which Windows and
  // Wine word differently: either is right.
  std::vector<std::string> messages;
};

const OpenErrorCase kOpenErrorCases[] = {
    {2, "EBadId", -2001, true, {"ie_BadId - Specified comport doesn't exist"}},
    {3, "EBadId", -2001, true, {"ie_BadId - Specified comport doesn't exist"}},
    {5, "EAlreadyOpen", -2008, true, {"ie_Open - device already open"}},
    {8, "EOutOfMemory", std::nullopt, false, {"Out of memory"}},
    {6, "EInOutError", 6, false, {"The handle is invalid", "Invalid handle"}},
    {21, "EInOutError", 21, false, {"The device is not ready", "Not ready"}},
    {31, "EInOutError", 31, false,
     {"A device attached to the system is not functioning", "General failure"}},
    {50, "EInOutError", 50, false, {"The request is not supported", "Request not supported"}},
    {87, "EInOutError", 87, false, {"The parameter is incorrect", "Invalid parameter"}},
    {162, "EInOutError", 162, false, {"A signal is already pending", "Signal pending"}},
    // In the range but without a text of the system's.
    {45, "EInOutError", 45, false, {"I/O error 45"}},
    // Outside 2 to 162.
    {0, "EAPDException", 0, false, {"Apro exception"}},
    {1, "EAPDException", 0, false, {"Apro exception"}},
    {163, "EAPDException", 0, false, {"Apro exception"}},
    {995, "EAPDException", 0, false, {"Apro exception"}},
    {-1, "EAPDException", 0, false, {"Apro exception"}},
};

TEST(OpenErrorMapping, WindowsErrorGivesClassCodeAndMessage) {
  for (const OpenErrorCase& c : kOpenErrorCases) {
    SCOPED_TRACE("Windows error " + std::to_string(c.os_error));
    const Raised r = Inspect(detail::MakeOpenError(c.os_error, "\\\\.\\COM1"));
    EXPECT_EQ(r.class_name, c.class_name);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.is_open_comm, c.is_open_comm);
    const bool known =
        std::find(c.messages.begin(), c.messages.end(), r.message) != c.messages.end();
    EXPECT_TRUE(known) << "message: \"" << r.message << "\"";
  }
}

TEST(OpenErrorMapping, ComNumberNamesTheWin32Device) {
  EXPECT_EQ(detail::PlatformDeviceName(1), "\\\\.\\COM1");
  EXPECT_EQ(detail::PlatformDeviceName(8), "\\\\.\\COM8");
  EXPECT_EQ(DeviceName(12), "\\\\.\\COM12");
}

// ---------------------------------------------------------------------------
// The port on COM ports behind pseudo-terminals (scripts/test-wine.sh).

constexpr auto kPatience = 10s;  // how long a test waits for the helper

class WinePortTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* folder = std::getenv("QUORVEL_WINE_CAPTURE");
    if (folder == nullptr || *folder == '\0') {
      GTEST_SKIP() << "needs the COM ports that scripts/test-wine.sh sets up";
    }
    folder_ = folder;
    for (int com : {1, 2}) {
      std::ofstream(File(com, "reset")).put('\n');
    }
    for (int com : {1, 2}) {
      ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(File(com, "reset")); }))
          << "the helper did not reset COM" << com;
      start_[com] = Captured(com).size();
    }
  }

  void TearDown() override {
    for (int com : {1, 2}) {
      if (!folder_.empty()) std::filesystem::remove(File(com, "hold"));
    }
  }

  std::filesystem::path File(int com, const char* what) const {
    // "comN.*" would name the device COM n itself, so the files are "lineN.*".
    return folder_ / ("line" + std::to_string(com) + "." + what);
  }

  template <typename Condition>
  static bool WaitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  std::string Captured(int com) const {
    std::ifstream in(File(com, "bin"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // What arrived on COM n since the test began.
  std::string Arrived(int com) const { return Captured(com).substr(start_.at(com)); }

  // Waits until at least `count` bytes have arrived on COM n since the test began.
  std::string ArrivedAtLeast(int com, std::size_t count) const {
    std::string got;
    WaitUntil([&] {
      got = Arrived(com);
      return got.size() >= count;
    });
    return got;
  }

  // Waits until nothing more arrives on COM n for a while.
  std::string ArrivedWhenQuiet(int com) const {
    std::string got = Arrived(com);
    for (;;) {
      std::this_thread::sleep_for(300ms);
      std::string again = Arrived(com);
      if (again.size() == got.size()) return got;
      got = std::move(again);
    }
  }

  void Hold(int com) {
    std::ofstream(File(com, "hold")).put('\n');
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(File(com, "held")); }));
  }

  void Release(int com) {
    std::filesystem::remove(File(com, "hold"));
    ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(File(com, "held")); }));
  }

  // The line settings of COM n as the Unix side reads them ("speed" ->
  // "1200", "csize" -> "8", ...).
  std::map<std::string, std::string> LineSettings(int com) const {
    std::ifstream in(File(com, "termios"));
    std::map<std::string, std::string> fields;
    std::string word;
    while (in >> word) {
      const auto eq = word.find('=');
      if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fields;
  }

  std::filesystem::path folder_;
  std::map<int, std::size_t> start_;
};

const std::string kMaximumFrame = "\x02" "74000" "\x03";

TEST_F(WinePortTest, FirstSendOpensCom1AndTheFrameArrivesWhole) {
  TApdComPort port;
  EXPECT_FALSE(port.Open());
  EXPECT_EQ(port.ComNumber(), 1);

  port.SendFrame(kMaximumFrame);

  EXPECT_TRUE(port.Open());
  const std::string got = ArrivedAtLeast(1, kMaximumFrame.size());
  EXPECT_EQ(got, kMaximumFrame) << Hex(got);
  EXPECT_EQ(Arrived(2), "");
}

TEST_F(WinePortTest, OpeningSetsTheLineTo1200Baud8N1WithoutHandshake) {
  ASSERT_EQ(LineSettings(1)["speed"], "38400") << "the reset should restore the pty's own speed";
  TApdComPort port;
  port.SetOpen(true);
  ASSERT_TRUE(port.Open());

  std::map<std::string, std::string> line;
  WaitUntil([&] {
    line = LineSettings(1);
    return line["speed"] == "1200";
  });
  const std::pair<const char*, const char*> kExpected[] = {
      {"speed", "1200"},  {"csize", "8"}, {"parenb", "0"}, {"cstopb", "0"},
      {"crtscts", "0"},   {"ixon", "0"},  {"ixoff", "0"},  {"opost", "0"},
  };
  for (const auto& [field, value] : kExpected) {
    SCOPED_TRACE(field);
    EXPECT_EQ(line[field], value);
  }
}

TEST_F(WinePortTest, ComWithoutDeviceRaisesEBadIdOnEverySend) {
  TApdComPort port;
  port.SetComNumber(3);  // closed: only recorded
  EXPECT_FALSE(port.Open());

  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE("send " + std::to_string(attempt));
    const Raised r = RaisedBy([&] { port.SendFrame(kMaximumFrame); });
    EXPECT_EQ(r.class_name, "EBadId");
    EXPECT_EQ(r.code, EBadId::kCode);
    EXPECT_EQ(r.message, "ie_BadId - Specified comport doesn't exist");
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.OutBuffUsed(), 0u);
  }
  EXPECT_EQ(port.ComNumber(), 3);
}

TEST_F(WinePortTest, QueueTakes4096BytesAndRefuses4097Whole) {
  std::string block;
  for (int i = 0; i < 4096; ++i) block += static_cast<char>(i % 256);  // every byte value
  TApdComPort port;
  port.SetOpen(true);

  const Raised r = RaisedBy([&] { port.SendFrame(std::string(4097, 'x')); });
  EXPECT_EQ(r.class_name, "EOutputBufferTooSmall");
  EXPECT_EQ(r.code, EOutputBufferTooSmall::kCode);
  EXPECT_EQ(r.message, "Output buffer too small for block");
  EXPECT_TRUE(port.Open());

  port.SendFrame(block);

  // Nothing of the refused string may come before it, nor anything changed.
  const std::string got = ArrivedAtLeast(1, block.size());
  EXPECT_EQ(got.size(), block.size());
  EXPECT_TRUE(got == block) << Hex(got);
}

TEST_F(WinePortTest, ComNumberSwitchMovesTheLineToTheNewPort) {
  TApdComPort port;
  port.SendFrame("\x02" "1A" "\x03");
  port.SetComNumber(1);  // the number it has: stays open
  EXPECT_TRUE(port.Open());
  port.SendFrame("\x02" "1B" "\x03");
  ArrivedAtLeast(1, 8);

  port.SetComNumber(2);
  EXPECT_TRUE(port.Open());
  EXPECT_EQ(port.ComNumber(), 2);
  port.SendFrame("\x02" "2C" "\x03");

  EXPECT_EQ(ArrivedAtLeast(2, 4), "\x02" "2C" "\x03");
  EXPECT_EQ(ArrivedWhenQuiet(1), "\x02" "1A" "\x03" "\x02" "1B" "\x03");
}

TEST_F(WinePortTest, ComNumberSwitchToAPortWithoutDeviceLeavesItClosed) {
  TApdComPort port;
  port.SetOpen(true);

  const Raised r = RaisedBy([&] { port.SetComNumber(3); });
  EXPECT_EQ(r.class_name, "EBadId");
  EXPECT_EQ(r.message, "ie_BadId - Specified comport doesn't exist");
  EXPECT_FALSE(port.Open());
  EXPECT_EQ(port.ComNumber(), 3);
  EXPECT_EQ(RaisedBy([&] { port.SendFrame(kMaximumFrame); }).class_name, "EBadId");

  port.SetComNumber(1);
  port.SendFrame(kMaximumFrame);
  EXPECT_EQ(ArrivedAtLeast(1, kMaximumFrame.size()), kMaximumFrame);
}

// The line is held up at the far end, so the writer hangs in a write and the
// queue fills behind it. Closing must abandon that write and drop the queue:
// what arrives afterwards is a prefix of what was sent and lacks at least
// what was still queued.
TEST_F(WinePortTest, ClosingAbandonsTheWriteInFlightAndDiscardsTheQueue) {
  Hold(1);
  auto port = std::make_unique<TApdComPort>();
  port->SetOpen(true);

  // Fill until the queue stays full: the writer has taken what the line
  // could hold and hangs in its write.
  constexpr std::size_t kChunk = 512;
  constexpr std::size_t kGiveUpAfter = 8u << 20;
  std::string sent;
  auto last_taken = std::chrono::steady_clock::now();
  for (int n = 0;;) {
    ASSERT_LT(sent.size(), kGiveUpAfter) << "the held line never backed up";
    const std::string chunk(kChunk, static_cast<char>('A' + n % 26));
    if (RaisedBy([&] { port->SendFrame(chunk); }).class_name != "EOutputBufferTooSmall") {
      sent += chunk;
      ++n;
      last_taken = std::chrono::steady_clock::now();
      continue;
    }
    if (sent.size() > TApdComPort::kOutSize &&
        std::chrono::steady_clock::now() - last_taken > 300ms) {
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  const std::size_t queued = port->OutBuffUsed();
  ASSERT_GT(queued, 0u);

  // Closing must not wait for the held line. Should it hang all the same,
  // say so rather than leave the run to its time limit.
  std::future<void> closed = std::async(std::launch::async, [&] { port.reset(); });
  if (closed.wait_for(kPatience) != std::future_status::ready) {
    std::fprintf(stderr, "closing hung: the write in flight was not abandoned\n");
    std::_Exit(3);
  }
  Release(1);

  const std::string got = ArrivedWhenQuiet(1);
  EXPECT_LE(got.size(), sent.size() - queued);
  EXPECT_TRUE(sent.compare(0, got.size(), got) == 0) << "arrived out of order: " << Hex(got);
}

}  // namespace
}  // namespace quorvel::link
