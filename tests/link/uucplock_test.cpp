// The UUCP lock file on its own, in a folder of the test.

#include "link/uucplock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "asnobody.h"
#include "porttestutil.h"

namespace quorvel::link {
namespace {

using testing::GonePid;
using testing::LockText;
using testing::ReadFile;

// The old V2 format: the pid as the binary int itself.
std::string BinaryLock(int pid) { return std::string(reinterpret_cast<const char*>(&pid), sizeof pid); }

TEST(UucpLock, TakesHonoursAndReplacesByTheOwnersLife) {
  const struct {
    const char* what;
    const char* existing;  // nullptr: no lock file
    int taken;             // Take()'s result
  } kCases[] = {
      {"free", nullptr, 0},
      {"a live owner", "1", EBUSY},
      {"a live owner, binary-looking tail", "1\nxyz", EBUSY},
      {"this process (another port of ours)", "self", EBUSY},
      {"an owner that is gone", "gone", 0},
      {"no number", "LCK", 0},
      {"empty", "", 0},
      {"negative", "-1", 0},
      {"V2: a live owner as a binary int", "binary 1", EBUSY},
      {"V2: this process as a binary int", "binary self", EBUSY},
      {"V2: an owner that is gone, as a binary int", "binary gone", 0},
      {"four ASCII bytes, a live owner", "   1", EBUSY},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const std::string path = dir.Path() + "/LCK..ttyUSB0";
    std::string before;
    if (c.existing != nullptr) {
      const std::string e = c.existing;
      before = e == "self"          ? LockText(::getpid())
               : e == "gone"        ? LockText(GonePid())
               : e == "binary 1"    ? BinaryLock(1)
               : e == "binary self" ? BinaryLock(::getpid())
               : e == "binary gone" ? BinaryLock(GonePid())
                                    : e;
      dir.Write("LCK..ttyUSB0", before);
    }
    {
      UucpLock lock(dir.Path(), "ttyUSB0");
      EXPECT_EQ(lock.Take(), c.taken);
      EXPECT_EQ(lock.Held(), c.taken == 0);
      EXPECT_EQ(ReadFile(path), c.taken == 0 ? LockText(::getpid()) : before);
      if (c.taken == 0) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
      }
    }
    // Released with the object: ours removed, another's kept.
    EXPECT_EQ(std::filesystem::exists(path), c.taken != 0);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, c.taken != 0 ? 1u : 0u) << "temporary file left";
  }
}

// A live owner this user may not signal (kill(pid, 0) fails with EPERM) is
// still alive: its lock is honoured, not taken for stale. Root may signal
// anyone, so the taker runs as nobody, against a lock of pid 1. The folder
// is writable by all and not sticky, so a taker that judged the lock stale
// could remove it.
TEST(UucpLock, OwnerThatCannotBeSignalledIsAlive) {
  testing::TempDir dir;
  dir.Write("LCK..ttyUSB0", LockText(1));
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string path = dir.Path() + "/LCK..ttyUSB0";
  const auto said = testing::RunAsNobody([&] {
    UucpLock lock(dir.Path(), "ttyUSB0");
    const int taken = lock.Take();
    return std::to_string(taken) + (lock.Held() ? " held" : " not held");
  });
  if (!said) GTEST_SKIP() << "needs root and the user nobody";
  EXPECT_EQ(*said, std::to_string(EBUSY) + " not held");
  EXPECT_EQ(ReadFile(path), LockText(1));
}

// A stale lock is stale whoever owns the file: taken where it can be
// removed; where it cannot (another user's file in a sticky folder, as
// /var/lock is), the lock is refused and Refusal names the file, its owner
// and the process it names. The taker runs as nobody against root's files.
TEST(UucpLock, StaleLockOfAnotherUserIsReplacedOrNamed) {
  const int gone = GonePid();
  const struct {
    const char* what;
    std::string text;
    mode_t folder_mode;
    int taken;
    std::string refusal;  // part of Refusal(); "" for none
  } kCases[] = {
      {"removable: a gone owner", LockText(gone), 0777, 0, ""},
      {"removable: garbage", "garbage\n", 0777, 0, ""},
      {"sticky: a gone owner", LockText(gone), 01777,
       EBUSY, "(owner root) names process " + std::to_string(gone) + ", which is not running, and cannot be removed"},
      {"sticky: empty", "", 01777, EBUSY, "(owner root) names no process, and cannot be removed"},
      {"sticky: garbage", "garbage\n", 01777, EBUSY, "(owner root) names no process, and cannot be removed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    dir.Write("LCK..ttyUSB0", c.text);
    ASSERT_EQ(::chmod(dir.Path().c_str(), c.folder_mode), 0);
    const auto said = testing::RunAsNobody([&] {
      UucpLock lock(dir.Path(), "ttyUSB0");
      const int taken = lock.Take();
      return std::to_string(taken) + "|" + lock.Refusal();
    });
    if (!said) GTEST_SKIP() << "needs root and the user nobody";
    const std::size_t bar = said->find('|');
    EXPECT_EQ(said->substr(0, bar), std::to_string(c.taken));
    const std::string refusal = said->substr(bar + 1);
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_EQ(refusal.rfind("The lock file " + dir.Path() + "/LCK..ttyUSB0 ", 0), 0u) << refusal;
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
  }
}

TEST(UucpLock, ReleaseLeavesALockThatIsNoLongerOurs) {
  testing::TempDir dir;
  UucpLock lock(dir.Path(), "ttyACM0");
  ASSERT_EQ(lock.Take(), 0);
  // Someone judged it stale and put their own in its place.
  dir.Write("LCK..ttyACM0", LockText(1));
  lock.Release();
  EXPECT_EQ(ReadFile(dir.Path() + "/LCK..ttyACM0"), LockText(1));
}

TEST(UucpLock, FolderThatCannotBeWrittenOnlyHonours) {
  testing::TempDir dir;
  {
    UucpLock lock(dir.Path() + "/missing", "ttyUSB0");
    EXPECT_EQ(lock.Take(), 0);
    EXPECT_FALSE(lock.Held());
  }
  dir.Write("notadir", "");
  UucpLock lock(dir.Path() + "/notadir", "ttyUSB0");
  EXPECT_EQ(lock.Take(), 0);
  EXPECT_FALSE(lock.Held());
}

TEST(UucpLock, NameIsTheDevicesNameUnderDev) {
  testing::TempDir dir;
  dir.Link("COM3", "/dev/null");
  const struct {
    std::string path;
    std::string name;
  } kCases[] = {
      {"/dev/ttyS0", "ttyS0"},
      {"/dev/pts/3", "pts_3"},
      {dir.Path() + "/COM3", "null"},  // a link locks the device behind it
      {"/somewhere/else/ttyX", "ttyX"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(UucpLock::NameFor(c.path), c.name);
  }
}

}  // namespace
}  // namespace quorvel::link
