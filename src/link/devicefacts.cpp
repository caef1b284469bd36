#include "link/devicefacts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>

namespace quorvel::link {
namespace {

// A decimal entry name as a process id; 0 for anything else.
pid_t PidOf(const char* name) {
  if (name[0] < '1' || name[0] > '9') return 0;
  char* end = nullptr;
  const long pid = std::strtol(name, &end, 10);
  return *end == '\0' ? static_cast<pid_t>(pid) : 0;
}

bool HasOpen(int proc_fd, const char* pid_name, dev_t rdev) {
  const int fd_dir = ::openat(proc_fd, (std::string(pid_name) + "/fd").c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_dir < 0) return false;  // gone meanwhile, or not ours to look at
  DIR* dir = ::fdopendir(fd_dir);
  if (dir == nullptr) {
    ::close(fd_dir);
    return false;
  }
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    // stat follows the descriptor's link to the file itself; nothing is opened.
    if (::fstatat(fd_dir, entry->d_name, &st, 0) != 0) continue;
    if (S_ISCHR(st.st_mode) && st.st_rdev == rdev) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

bool UartAbsent(const std::string& sys, dev_t rdev) {
  const std::string path = sys + "/dev/char/" + std::to_string(major(rdev)) + ":" +
                           std::to_string(minor(rdev)) + "/type";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[16] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  char* end = nullptr;
  const long type = std::strtol(text, &end, 10);
  return end != text && type == 0;
}

bool IsTerminalDevice(const std::string& sys, dev_t rdev) {
  // Unix98 pseudo-terminal slaves have no sysfs entry.
  if (major(rdev) >= 136 && major(rdev) <= 143) return true;
  const std::string path = sys + "/dev/char/" + std::to_string(major(rdev)) + ":" +
                           std::to_string(minor(rdev)) + "/subsystem";
  char target[256];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  const std::string link(target, static_cast<std::size_t>(n));
  return link == "tty" || (link.size() > 4 && link.compare(link.size() - 4, 4, "/tty") == 0);
}

pid_t OtherProcessHolding(const std::string& proc, dev_t rdev) {
  const int proc_fd = ::open(proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc_fd < 0) return 0;
  DIR* dir = ::fdopendir(proc_fd);
  if (dir == nullptr) {
    ::close(proc_fd);
    return 0;
  }
  const pid_t self = ::getpid();
  pid_t holder = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t pid = PidOf(entry->d_name);
    if (pid == 0 || pid == self) continue;
    if (HasOpen(::dirfd(dir), entry->d_name, rdev)) {
      holder = pid;
      break;
    }
  }
  ::closedir(dir);
  return holder;
}

}  // namespace quorvel::link
