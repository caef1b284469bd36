#pragma once
// UucpLock: the lock file Linux serial programs share, <dir>/LCK..<name>,
// holding the owner's process id in ASCII ("%10d\n"; the old binary int of
// the V2 format is read too). Taking it honours a live owner (kill(pid, 0)
// finds it, or is refused for another user's process) and removes a stale
// file, whoever owns it: one whose process is gone or that names none. A
// stale file that cannot be removed refuses the lock, and Refusal says why.
// The file is created whole (written under a temporary name, then linked
// into place), so no other program sees it half written. Releasing removes the file only while
// it still names this process.
//
// It does not hold the device itself: flock and TIOCEXCL do that. Where the
// folder cannot be written (missing, read-only, no permission) there is no
// lock to take; an existing one is still honoured.

#include <string>

namespace quorvel::link {

class UucpLock final {
public:
  // `device_name` is the lock's name part: "ttyUSB0", "pts_3".
  UucpLock(std::string dir, const std::string& device_name);
  ~UucpLock();
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // 0 when taken (or when the folder cannot be written and nobody holds
  // it); EBUSY when a live process holds it, or a stale file cannot be
  // removed.
  int Take();
  // After a Take refused by a stale file that stays: a sentence naming the
  // file, its owner and the process it names. Empty otherwise.
  const std::string& Refusal() const { return refusal_; }
  void Release();

  bool Held() const { return held_; }
  const std::string& Path() const { return path_; }

  // The lock's name part for a device path: the path under /dev with '/'
  // turned into '_' ("/dev/pts/3" -> "pts_3"), after following links, so
  // every name of a device locks the same file; elsewhere the file name.
  static std::string NameFor(const std::string& device_path);

private:
  std::string dir_;
  std::string path_;
  bool held_ = false;
  std::string refusal_;
};

}  // namespace quorvel::link
