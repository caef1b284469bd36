// The COM numbers of USB adapters, on a fake sysfs tree and a state folder
// of the test.

#include "comnumber/comnumbers.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "comnumber/adapteridentity.h"

namespace quorvel::comnumber {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

constexpr const char* kHeader =
    "# COM numbers of USB serial adapters, given by quorvel-com-number.\n"
    "# <COM number> <adapter identity>\n";

class ComNumbersTest : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/quorvel-comnumber-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    root_ = dir;
    roots_.sys = root_ + "/sys";
    roots_.state = root_ + "/var/lib/quorvel";
    roots_.run = root_ + "/run/quorvel";
    fs::create_directories(roots_.sys + "/class/tty");
    fs::create_directories(root_ + "/var/lib");
    fs::create_directories(root_ + "/run");
  }
  void TearDown() override { fs::remove_all(root_); }

  // ttyS<n> with its sysfs type ("4": a 16550A; "0": no UART behind it).
  void BuiltIn(int n, const std::string& type) {
    WriteFile(roots_.sys + "/class/tty/ttyS" + std::to_string(n) + "/type", type + "\n");
  }
  std::string StateText() const { return ReadFile(roots_.state + "/com-numbers"); }
  void SetState(const std::string& text) const { WriteFile(roots_.state + "/com-numbers", text); }

  std::string root_;
  Roots roots_;
};

TEST_F(ComNumbersTest, AdapterGetsItsOwnOrTheLowestFreeNumber) {
  struct Case {
    const char* what;
    std::map<int, std::string> built_in;  // ttyS<n> -> type
    const char* state;                    // nullptr: no state file yet
    const char* id;
    int fixed;
    int com;
    const char* state_after;  // body after the header; nullptr: unchanged
    const char* message;      // part of one message, "" for none
  };
  const Case kCases[] = {
      {"first adapter", {}, nullptr, "A", 0, 1, "1 A\n", "COM1 given to A"},
      {"second adapter", {}, "1 A\n", "B", 0, 2, "1 A\n2 B\n", "COM2 given to B"},
      {"replug keeps the number", {}, "1 A\n2 B\n", "B", 0, 2, nullptr, ""},
      {"lowest free, below a known one", {}, "2 B\n", "C", 0, 1, "1 C\n2 B\n", "COM1 given to C"},
      {"ttyS0 with a UART keeps COM1", {{0, "4"}}, nullptr, "A", 0, 2, "2 A\n", ""},
      {"ttyS0 without a UART does not", {{0, "0"}}, nullptr, "A", 0, 1, "1 A\n", ""},
      {"several built-in ports", {{0, "4"}, {1, "4"}, {2, "0"}, {3, "14"}}, nullptr, "A", 0, 3, "3 A\n", ""},
      {"a known adapter keeps a number a new port has", {{0, "4"}}, "1 A\n", "A", 0, 1, nullptr, ""},
      {"all eight known", {}, "1 A\n2 B\n3 C\n4 D\n5 E\n6 F\n7 G\n8 H\n", "I", 0, 0, nullptr,
       "no COM number for I: COM1 to COM8 are all taken"},
      {"all eight taken, ports and adapters", {{0, "4"}, {1, "4"}, {2, "4"}, {3, "4"}},
       "5 E\n6 F\n7 G\n8 H\n", "I", 0, 0, nullptr, "COM1 to COM8 are all taken"},
      {"damaged lines are dropped, the rest kept",
       {}, "garbage\n9 X\n1 A\n1 C\n3 A\n2 two words\n\n# note\n4 D\n", "B", 0, 2, "1 A\n2 B\n4 D\n",
       "line dropped: 9_X"},
      {"a known adapter in a damaged file", {}, "1 A\nzz\n", "A", 0, 1, "1 A\n", "line dropped: zz"},
      {"binary junk", {}, "\x01\x02\xff\xfe\n\x7f", "A", 0, 1, "1 A\n", "line dropped"},
      {"a truncated last line is no assignment", {}, "1 A\n2 FTDI_FT2", "B", 0, 2, "1 A\n2 B\n",
       "line dropped: 2_FTDI_FT2"},
      {"a fixed number from a local rule", {}, "1 A\n3 B\n", "C", 3, 3, "1 A\n3 C\n",
       "COM3 taken from B for C by a local udev rule"},
      {"a fixed number moves a known adapter", {}, "1 A\n", "A", 5, 5, "5 A\n", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(roots_.sys + "/class/tty");
    fs::remove_all(roots_.state);
    for (const auto& [n, type] : c.built_in) BuiltIn(n, type);
    if (c.state) SetState(c.state);
    const std::string before = c.state ? c.state : "";
    const Outcome outcome = ComNumbers(roots_).Assign(c.id, c.fixed);
    EXPECT_EQ(outcome.com, c.com);
    EXPECT_EQ(StateText(), c.state_after ? std::string(kHeader) + c.state_after : before);
    std::string said;
    for (const auto& m : outcome.messages) said += m + "\n";
    if (*c.message) {
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
    } else {
      EXPECT_EQ(said.find("dropped"), std::string::npos) << said;
    }
    // Nothing but the state and its lock in the folder.
    for (const auto& entry : fs::directory_iterator(roots_.state)) {
      const std::string name = entry.path().filename();
      EXPECT_TRUE(name == "com-numbers" || name == "com-numbers.lock") << name;
    }
  }
}

// However much of the file is damaged, one message tells it, naming the
// first few lines.
TEST_F(ComNumbersTest, DamagedLinesAreToldInOneMessage) {
  std::string junk = "1 A\n";
  for (int i = 0; i < 100000; ++i) junk += "junk line " + std::to_string(i) + "\n";
  SetState(junk);
  const Outcome outcome = ComNumbers(roots_).Assign("B");
  EXPECT_EQ(outcome.com, 2);
  std::size_t dropped = 0;
  for (const auto& m : outcome.messages) {
    if (m.find("dropped") != std::string::npos) {
      ++dropped;
      EXPECT_NE(m.find(":2: line dropped: junk_line_0"), std::string::npos) << m;
      EXPECT_NE(m.find("and 99997 more damaged lines dropped"), std::string::npos) << m;
      EXPECT_LT(m.size(), 1000u);
    }
  }
  EXPECT_EQ(dropped, 1u);
  EXPECT_EQ(StateText(), std::string(kHeader) + "1 A\n2 B\n");
}

// Two adapters sharing a serial number, each plugged in as a device under
// sysfs: the second, while the first is plugged in, is known by its place
// and gets its own number; plugged in alone it is the serial number's.
TEST_F(ComNumbersTest, TwinsPluggedInTogetherEachGetTheirOwnNumber) {
  const std::string first = "/devices/usb1/1-1/ttyUSB0";
  const std::string second = "/devices/usb1/1-2/ttyUSB1";
  fs::create_directories(roots_.sys + first);
  fs::create_directories(roots_.sys + second);
  ComNumbers numbers(roots_);
  Outcome a = numbers.Assign("S", 0, "place-1", first);
  EXPECT_EQ(a.com, 1);
  EXPECT_EQ(a.id, "S");
  Outcome b = numbers.Assign("S", 0, "place-2", second);
  EXPECT_EQ(b.com, 2);
  EXPECT_EQ(b.id, "place-2");
  // The same events again (udevadm trigger): each keeps its number.
  EXPECT_EQ(numbers.Assign("S", 0, "place-1", first).com, 1);
  EXPECT_EQ(numbers.Assign("S", 0, "place-2", second).com, 2);
  // The first unplugged, the second replugged alone: the serial number's.
  fs::remove_all(roots_.sys + first);
  b = numbers.Assign("S", 0, "place-2", second);
  EXPECT_EQ(b.com, 1);
  EXPECT_EQ(b.id, "S");
  EXPECT_EQ(StateText(), std::string(kHeader) + "1 S\n2 place-2\n");
}

// What --list needs to give each twin a rule line of its own: the identity
// the twins share, and the USB socket of the one holding the assignment.
TEST_F(ComNumbersTest, ListingsTellTwinsApart) {
  const std::string first = "/devices/usb1/1-1/ttyUSB0";
  const std::string second = "/devices/usb1/1-2/ttyUSB1";
  const std::string other = "/devices/usb1/1-3/ttyUSB2";
  for (const auto& d : {first, second, other}) fs::create_directories(roots_.sys + d);
  ComNumbers numbers(roots_);
  EXPECT_EQ(numbers.Assign("S", 0, "P1", first).com, 1);
  EXPECT_EQ(numbers.Assign("S", 0, "P2", second).com, 2);
  EXPECT_EQ(numbers.Assign("A", 0, "P3", other).com, 3);
  using L = std::vector<Listing>;
  EXPECT_EQ(numbers.Listings(), (L{{{1, "S"}, "S", "P1"}, {{2, "P2"}, "S", "P2"}, {{3, "A"}, "", ""}}));
  // The first unplugged: no socket for the serial number's.
  fs::remove_all(roots_.sys + first);
  EXPECT_EQ(numbers.Listings(), (L{{{1, "S"}, "S", ""}, {{2, "P2"}, "S", "P2"}, {{3, "A"}, "", ""}}));
  // A reboot: the twins are still known. The second alone, its number fixed
  // by a local rule, is known by its socket; the serial number's stays.
  fs::remove_all(roots_.run);
  const Outcome fixed = numbers.Assign("S", 5, "P2", second);
  EXPECT_EQ(fixed.com, 5);
  EXPECT_EQ(fixed.id, "P2");
  EXPECT_EQ(numbers.Listings(), (L{{{1, "S"}, "S", ""}, {{3, "A"}, "", ""}, {{5, "P2"}, "S", "P2"}}));
  // Alone without a fixed number it is the serial number's, as before.
  EXPECT_EQ(numbers.Assign("S", 0, "P2", second).com, 1);
}

TEST_F(ComNumbersTest, ListAndForget) {
  SetState("3 C\n1 A\n");
  ComNumbers numbers(roots_);
  EXPECT_EQ(numbers.List(), (std::vector<Assignment>{{1, "A"}, {3, "C"}}));
  EXPECT_FALSE(numbers.Forget("B"));
  EXPECT_TRUE(numbers.Forget("A"));
  EXPECT_EQ(numbers.List(), (std::vector<Assignment>{{3, "C"}}));
  EXPECT_EQ(numbers.Assign("B").com, 1);  // the freed number is given again
}

TEST_F(ComNumbersTest, ConcurrentRunsNeverGiveANumberTwice) {
  // Eight adapters plugged at once: one process each, started together.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(roots_.state);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(go[1]);
        char byte;
        [[maybe_unused]] ssize_t n = ::read(go[0], &byte, 1);
        int com = 0;
        try {
          com = ComNumbers(roots_).Assign("adapter" + std::to_string(i)).com;
        } catch (...) {
        }
        ::_exit(com);
      }
      children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);  // all start now
    std::set<int> given;
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      given.insert(WEXITSTATUS(status));
    }
    EXPECT_EQ(given, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ComNumbers(roots_).List().size(), 8u);
  }
}

TEST_F(ComNumbersTest, KnownAdapterIsAnsweredFromAStateThatCannotBeWritten) {
  SetState("2 B\n");
  // The lock cannot be made (its name is taken by a folder), as when /var is
  // still read-only early in boot.
  fs::create_directories(roots_.state + "/com-numbers.lock/x");
  EXPECT_EQ(ComNumbers(roots_).Assign("B").com, 2);
  EXPECT_THROW(ComNumbers(roots_).Assign("C"), std::runtime_error);
  EXPECT_EQ(StateText(), "2 B\n");
}

TEST(AdapterIdentity, SerialNumberElsePlace) {
  const struct {
    const char* what;
    std::map<std::string, std::string> properties;
    const char* id;
  } kCases[] = {
      {"adapter with a serial number",
       {{"ID_SERIAL", "FTDI_FT232R_USB_UART_A50285BI"}, {"ID_SERIAL_SHORT", "A50285BI"},
        {"ID_USB_INTERFACE_NUM", "00"}, {"ID_PATH", "pci-0000:00:14.0-usb-0:2:1.0"}},
       "FTDI_FT232R_USB_UART_A50285BI-if00"},
      {"second port of a two-port adapter",
       {{"ID_SERIAL", "FTDI_Dual_RS232_FT1"}, {"ID_SERIAL_SHORT", "FT1"}, {"ID_USB_INTERFACE_NUM", "01"}},
       "FTDI_Dual_RS232_FT1-if01"},
      {"no serial number: where it is plugged in",
       {{"ID_SERIAL", "1a86_USB_Serial"}, {"ID_PATH", "pci-0000:00:14.0-usb-0:1:1.0"}},
       "pci-0000:00:14.0-usb-0:1:1.0"},
      {"only ID_PATH", {{"ID_PATH", "platform-xhci-hcd.0-usb-0:1:1.0"}}, "platform-xhci-hcd.0-usb-0:1:1.0"},
      {"only ID_SERIAL", {{"ID_SERIAL", "Some_Device"}}, "Some_Device"},
      {"white space never enters the state file", {{"ID_SERIAL", "a b\tc"}, {"ID_SERIAL_SHORT", "x"}}, "a_b_c"},
      {"nothing", {}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AdapterIdentity([&](const std::string& name) {
                const auto it = c.properties.find(name);
                return it == c.properties.end() ? std::string() : it->second;
              }),
              c.id);
  }
}

}  // namespace
}  // namespace quorvel::comnumber
