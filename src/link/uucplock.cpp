#include "link/uucplock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quorvel::link {
namespace {

// The owner named by a lock file; 0 when it names none.
pid_t OwnerOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  char text[32] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  if (end == text || pid <= 0 || pid > 0x3fffffff) return 0;
  return static_cast<pid_t>(pid);
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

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
      const pid_t owner = OwnerOf(path_);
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
    const pid_t owner = OwnerOf(path_);
    if (owner != 0 && Alive(owner)) return EBUSY;
    ::unlink(path_.c_str());  // stale: its owner is gone, or it names none
  }
  return EBUSY;  // someone keeps putting a lock back
}

void UucpLock::Release() {
  if (!held_) return;
  held_ = false;
  if (OwnerOf(path_) == ::getpid()) ::unlink(path_.c_str());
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
