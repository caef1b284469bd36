#include "link/uucplock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quorvel::link {
namespace {

// What a lock file says: the process it names (0: none, the file empty or
// garbage) and the user who owns the file.
struct LockOwner {
  pid_t pid = 0;
  bool exists = false;
  uid_t file_owner = 0;
};

bool ValidPid(long pid) { return pid > 0 && pid <= 0x3fffffff; }

// The pid of a lock's text: ASCII decimal (the usual "%10d\n"), or, in a
// file of exactly the size of an int that holds no such number, the binary
// int of the old V2 format.
pid_t PidIn(const char* text, std::size_t size) {
  char* end = nullptr;
  const long ascii = std::strtol(text, &end, 10);
  bool only_text = end != text;
  for (const char* p = end; only_text && p < text + size; ++p) {
    only_text = *p == '\n' || *p == ' ' || *p == '\r';
  }
  if (only_text && ValidPid(ascii)) return static_cast<pid_t>(ascii);
  if (size == sizeof(int) && !only_text) {
    int binary = 0;
    std::memcpy(&binary, text, sizeof binary);
    if (ValidPid(binary)) return static_cast<pid_t>(binary);
  }
  // A number followed by more than white space: its number still counts.
  if (end != text && ValidPid(ascii)) return static_cast<pid_t>(ascii);
  return 0;
}

LockOwner OwnerOf(const std::string& path) {
  LockOwner owner;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return owner;
  owner.exists = true;
  struct stat st {};
  if (::fstat(fd, &st) == 0) owner.file_owner = st.st_uid;
  char text[32] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n > 0) owner.pid = PidIn(text, static_cast<std::size_t>(n));
  return owner;
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

std::string UserName(uid_t uid) {
  if (const passwd* p = ::getpwuid(uid)) return p->pw_name;
  return std::to_string(uid);
}

bool CannotWrite(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOENT ||
         error == ENOTDIR;
}

std::atomic<unsigned> g_serial{0};

}  // namespace

UucpLock::UucpLock(std::string dir, const std::string& device_name)
    : dir_(std::move(dir)), path_(dir_ + "/LCK.." + device_name) {}

UucpLock::~UucpLock() { Release(); }

int UucpLock::Take() {
  if (held_) return 0;
  refusal_.clear();
  const pid_t self = ::getpid();
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(self));
  // Up to three rounds: each takes the lock or removes a stale file in its
  // way; the third allows for one more stale file put there meanwhile.
  for (int round = 0; round < 3; ++round) {
    const std::string temp = dir_ + "/LTMP." + std::to_string(self) + "." +
                             std::to_string(g_serial.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      if (!CannotWrite(errno)) return 0;
      const pid_t owner = OwnerOf(path_).pid;
      return owner != 0 && Alive(owner) ? EBUSY : 0;
    }
    const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
    ::close(fd);
    const bool linked = written && ::link(temp.c_str(), path_.c_str()) == 0;
    const int link_error = errno;
    ::unlink(temp.c_str());
    if (linked) {
      held_ = true;
      return 0;
    }
    if (!written || link_error != EEXIST) return 0;  // nowhere to keep a lock
    const LockOwner owner = OwnerOf(path_);
    if (owner.pid != 0 && Alive(owner.pid)) return EBUSY;
    // Stale, whoever owns it: its process is gone, or it names none.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
      // Another user's file in a sticky folder, say: it stays, and with it
      // the refusal, so say which file and why.
      const int unlink_error = errno;
      refusal_ = "The lock file " + path_ + " (owner " + UserName(owner.file_owner) + ") " +
                 (owner.pid != 0 ? "names process " + std::to_string(owner.pid) + ", which is not running,"
                                 : "names no process,") +
                 " and cannot be removed: " + std::strerror(unlink_error) + ".";
      return EBUSY;
    }
  }
  return EBUSY;  // someone keeps putting a lock back
}

void UucpLock::Release() {
  if (!held_) return;
  held_ = false;
  if (OwnerOf(path_).pid == ::getpid()) ::unlink(path_.c_str());
}

std::string UucpLock::NameFor(const std::string& device_path) {
  std::string path = device_path;
  if (char* real = ::realpath(device_path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  constexpr std::string_view kDev = "/dev/";
  if (path.compare(0, kDev.size(), kDev) == 0) {
    std::string name = path.substr(kDev.size());
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    return name;
  }
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace quorvel::link
