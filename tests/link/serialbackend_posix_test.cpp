// The POSIX backend's naming and its table of opening failures, called
// directly: most of these errors cannot be provoked on a pseudo-terminal.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "link/apdcomport.h"
#include "link/posixsystem.h"
#include "link/serialbackend.h"
#include "asnobody.h"
#include "porttestutil.h"
#include "support/realports.h"

namespace quorvel::link {
namespace {

using testing::Describe;
using testing::RaisedBy;

// Points the backend's folders somewhere for one test, and back.
class ScopedPaths final {
public:
  explicit ScopedPaths(const PosixPaths& paths) : saved_(CurrentPosixPaths()) {
    SetPosixPathsForTesting(paths);
  }
  ~ScopedPaths() { SetPosixPathsForTesting(saved_); }
  ScopedPaths(const ScopedPaths&) = delete;
  ScopedPaths& operator=(const ScopedPaths&) = delete;

private:
  PosixPaths saved_;
};

TEST(PosixBackend, ComNumberNamesItsByComLinkElseTtyS) {
  testing::TempDir by_com;
  by_com.Link("COM3", "/dev/null");
  by_com.Link("COM5", "/dev/quorvel-test-adapter-gone");  // the adapter was pulled
  by_com.Write("COM6.bak", "");                         // not a COM number's link
  PosixPaths paths = CurrentPosixPaths();
  paths.by_com = by_com.Path();
  ScopedPaths scoped(paths);
  const struct {
    std::uint16_t com;
    std::string name;
  } kCases[] = {
      {1, "/dev/ttyS0"},
      {3, by_com.Path() + "/COM3"},
      {5, by_com.Path() + "/COM5"},
      {6, "/dev/ttyS5"},
      {8, "/dev/ttyS7"},
      {0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.com);
    EXPECT_EQ(detail::PlatformDeviceName(c.com), c.name);
  }
}

// A link folder this user may not search: COM n is still its link (the
// opening then reports the error), never the built-in port /dev/ttyS(n-1),
// another device. Root searches any folder, so the look is made as nobody;
// nothing is opened.
TEST(PosixBackend, UnsearchableLinkFolderIsNoFallBack) {
  testing::TempDir by_com;
  by_com.Link("COM2", "/dev/null");
  ASSERT_EQ(::chmod(by_com.Path().c_str(), 0600), 0);
  PosixPaths paths = CurrentPosixPaths();
  paths.by_com = by_com.Path();
  ScopedPaths scoped(paths);
  const auto said = testing::RunAsNobody(
      [] { return detail::PlatformDeviceName(1) + " " + detail::PlatformDeviceName(2); });
  ::chmod(by_com.Path().c_str(), 0700);
  if (!said) GTEST_SKIP() << "needs root and the user nobody";
  EXPECT_EQ(*said, by_com.Path() + "/COM1 " + by_com.Path() + "/COM2");
}

TEST(PosixBackend, TestProcessRefusesEveryComNumber) {
  // The test main's naming, before any test maps a number.
  for (std::uint16_t n = 0; n <= 8; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(DeviceName(n), test::RefusedPortName(n));
    EXPECT_EQ(DeviceName(n).rfind("/dev/", 0), std::string::npos);
  }
  TApdComPort port;
  EXPECT_EQ(Describe(RaisedBy([&] { port.SendFrame("\x02" "0\x03"); })),
            "EBadId<EOpenComm<EAPDException<Exception -2001 \"ie_BadId - Specified comport doesn't exist\"");
  SetDeviceNameForTesting([](std::uint16_t n) { return "/tmp/port" + std::to_string(n); });
  EXPECT_EQ(DeviceName(3), "/tmp/port3");
  test::RefuseRealPorts();
  EXPECT_EQ(DeviceName(3), test::RefusedPortName(3));
}

TEST(PosixBackend, OpenErrorsMapToTheComponentsExceptions) {
  const std::string kBadId =
      "EBadId<EOpenComm<EAPDException<Exception -2001 \"ie_BadId - Specified comport doesn't exist\"";
  const std::string kAlreadyOpen =
      "EAlreadyOpen<EOpenComm<EAPDException<Exception -2008 \"ie_Open - device already open\"";
  const struct {
    int os_error;
    std::string raised;
  } kCases[] = {
      {ENOENT, kBadId},
      {ENODEV, kBadId},
      {ENXIO, kBadId},
      {EBUSY, kAlreadyOpen},
      {ENOMEM, "EOutOfMemory<Exception 0 \"Out of memory\""},
      {EIO, "EInOutError<Exception " + std::to_string(EIO) + " \"Input/output error\""},
      {EPERM, "EInOutError<Exception " + std::to_string(EPERM) + " \"Operation not permitted\""},
      {0, "EAPDException<Exception 0 \"Apro exception\""},
      {-5, "EAPDException<Exception 0 \"Apro exception\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.os_error);
    EXPECT_EQ(Describe(RaisedBy([&] {
                std::rethrow_exception(detail::MakeOpenError(c.os_error, "/dev/ttyS3"));
              })),
              c.raised);
  }
}

// The advice follows the device's mode: join the group only where the group
// may read and write it.
TEST(PosixBackend, AccessDeniedAdvisesWhatTheModeAllows) {
  testing::TempDir dir;
  const std::string user = ::getpwuid(::geteuid())->pw_name;
  const std::string group = ::getgrgid(::getegid())->gr_name;
  const struct {
    mode_t mode;
    const char* advice;
  } kCases[] = {
      {0660, " To use this port the user must be a member of the group \"{g}\" that owns it, and log in again."},
      {0666, " To use this port the user must be a member of the group \"{g}\" that owns it, and log in again."},
      {0600, " Its mode 0600 lets its owner \"{u}\" read and write it."},
      {0640, " Its mode 0640 lets its owner \"{u}\" read and write it."},
      {0606, " Its mode 0606 lets its owner \"{u}\" and users outside its group \"{g}\" read and write it."},
      {0006, " Its mode 0006 lets users outside its group \"{g}\" read and write it."},
      {0000, " Its mode 0000 lets no user but root read and write it."},
      {0444, " Its mode 0444 lets no user but root read and write it."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    const std::string device = dir.Path() + "/ttyUSB" + std::to_string(c.mode);
    dir.Write("ttyUSB" + std::to_string(c.mode), "");
    ASSERT_EQ(::chmod(device.c_str(), c.mode), 0);
    std::string advice = c.advice;
    for (const auto& [mark, name] : {std::pair<std::string, std::string>{"{u}", user}, {"{g}", group}}) {
      for (std::size_t at; (at = advice.find(mark)) != std::string::npos;) advice.replace(at, mark.size(), name);
    }
    EXPECT_EQ(Describe(RaisedBy([&] { std::rethrow_exception(detail::MakeOpenError(EACCES, device)); })),
              "EInOutError<Exception " + std::to_string(EACCES) + " \"Permission denied: " + device + "." +
                  advice + "\"");
  }
}

}  // namespace
}  // namespace quorvel::link
