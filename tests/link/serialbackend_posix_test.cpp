// The POSIX backend's naming and its table of opening failures, called
// directly: most of these errors cannot be provoked on a pseudo-terminal.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "link/apdcomport.h"
#include "link/serialbackend.h"
#include "porttestutil.h"

namespace quorvel::link {
namespace {

using testing::Describe;
using testing::RaisedBy;

TEST(PosixBackend, ComNumberNamesTtyS) {
  const struct {
    std::uint16_t com;
    const char* name;
  } kCases[] = {{1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}, {8, "/dev/ttyS7"}, {0, ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.com);
    EXPECT_EQ(DeviceName(c.com), c.name);
  }
  SetDeviceNameForTesting([](std::uint16_t n) { return "/tmp/port" + std::to_string(n); });
  EXPECT_EQ(DeviceName(3), "/tmp/port3");
  SetDeviceNameForTesting({});
  EXPECT_EQ(DeviceName(3), "/dev/ttyS2");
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

TEST(PosixBackend, AccessDeniedSaysWhichDeviceAndWhichGroup) {
  // /dev/null belongs to the group root: the text names it, not a guess.
  EXPECT_EQ(Describe(RaisedBy([] { std::rethrow_exception(detail::MakeOpenError(EACCES, "/dev/null")); })),
            "EInOutError<Exception " + std::to_string(EACCES) +
                " \"Permission denied: /dev/null. To use this port the user must be a member of "
                "the group \"root\" that owns it, and log in again.\"");
}

}  // namespace
}  // namespace quorvel::link
