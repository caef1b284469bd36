#include "link/devicefacts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "sys/programthread.h"

namespace quorvel::link {
namespace {

constexpr std::size_t kMaxScanThreads = 8;
constexpr std::size_t kLookedAtBetweenEstimates = 64;
// The looking left that is worth one more thread.
constexpr std::chrono::microseconds kWorthAHelper{1000};

// A decimal entry name as a process id; 0 for anything else.
pid_t PidOf(const char* name) {
  if (name[0] < '1' || name[0] > '9') return 0;
  char* end = nullptr;
  const long pid = std::strtol(name, &end, 10);
  return *end == '\0' ? static_cast<pid_t>(pid) : 0;
}

// Reads a folder's entries with getdents64 into a buffer of the caller's,
// calling `each` with every name until it returns true; no allocation.
template <class Each>
bool AnyEntry(int dir_fd, Each each) {
  alignas(8) char buffer[16384];
  for (;;) {
    const ssize_t n = ::getdents64(dir_fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (each(entry)) return true;
    }
  }
}

// Whether descriptor `name` of an fd folder is the character device. statx
// with AT_STATX_DONT_SYNC takes the type and device number from what the
// kernel has cached, so a file on a network or FUSE file system whose server
// does not answer cannot hold the scan up; one call per descriptor (reading
// the link first, to pass over pipes and sockets, costs more than it saves).
bool IsTheDevice(int fd_dir, const char* name, dev_t rdev) {
  struct statx stx {};
  if (::statx(fd_dir, name, AT_STATX_DONT_SYNC, STATX_TYPE, &stx) != 0) return false;
  return S_ISCHR(stx.stx_mode) && makedev(stx.stx_rdev_major, stx.stx_rdev_minor) == rdev;
}

bool HasOpen(int proc_fd, const char* pid_name, dev_t rdev, uid_t euid) {
  char path[32];
  if (euid != 0) {
    // An ordinary user may look only into processes of its own: another
    // user's (a kernel thread is root's) is passed over for one stat of its
    // /proc folder, whose owner is the process's user.
    struct stat st {};
    if (::fstatat(proc_fd, pid_name, &st, 0) != 0 || st.st_uid != euid) return false;
  } else {
    // A kernel thread (no program, no descriptors) and a process that is
    // ending have no program link to read: passed over for one call, before
    // their fd folder is opened.
    std::snprintf(path, sizeof path, "%s/exe", pid_name);
    char exe[1];
    if (::readlinkat(proc_fd, path, exe, sizeof exe) < 0) return false;
  }
  std::snprintf(path, sizeof path, "%s/fd", pid_name);
  const int fd_dir = ::openat(proc_fd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_dir < 0) return false;  // gone meanwhile, or not ours to look at
  const bool found = AnyEntry(fd_dir, [&](const dirent64* entry) {
    return entry->d_name[0] != '.' && IsTheDevice(fd_dir, entry->d_name, rdev);
  });
  ::close(fd_dir);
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
  const pid_t self = ::getpid();
  const uid_t euid = ::geteuid();
  std::vector<pid_t> pids;
  try {
    pids.reserve(1024);
    AnyEntry(proc_fd, [&](const dirent64* entry) {
      if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) return false;
      const pid_t pid = PidOf(entry->d_name);
      if (pid != 0 && pid != self) pids.push_back(pid);
      return false;
    });
  } catch (const std::bad_alloc&) {
    ::close(proc_fd);
    throw;
  }
  // The looks are system calls that wait for nothing. They are made here
  // alone while the rest would be quick; once the time spent so far says the
  // rest would take long (many processes this user may look into), helper
  // threads share them out. All end with the first holder. The helpers are
  // program threads (sys/programthread.h), as every thread the program
  // starts: a fault of one is reported like a fault of any other.
  std::atomic<pid_t> holder{0};
  std::atomic<std::size_t> next{0};
  auto look_at = [&](std::size_t i) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", static_cast<int>(pids[i]));
    pid_t none = 0;
    if (HasOpen(proc_fd, name, rdev, euid)) holder.compare_exchange_strong(none, pids[i]);
  };
  auto look = [&] {
    for (std::size_t i; holder.load(std::memory_order_relaxed) == 0 && (i = next.fetch_add(1)) < pids.size();) {
      look_at(i);
    }
  };
  std::vector<std::thread> helpers;
  const auto start = std::chrono::steady_clock::now();
  const std::size_t helpers_at_most =
      std::min<std::size_t>(kMaxScanThreads, std::max(1u, std::thread::hardware_concurrency())) - 1;
  for (std::size_t done = 1;; ++done) {
    const std::size_t i = next.fetch_add(1);
    if (i >= pids.size() || holder.load(std::memory_order_relaxed) != 0) break;
    look_at(i);
    if (!helpers.empty() || done % kLookedAtBetweenEstimates != 0) continue;
    const auto left = pids.size() - std::min(pids.size(), i + 1);
    const auto rest = (std::chrono::steady_clock::now() - start) * static_cast<long>(left) / static_cast<long>(done);
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(rest / kWorthAHelper), helpers_at_most);
    try {
      // Room first: a started thread is never dropped unjoined.
      helpers.reserve(wanted);
      for (std::size_t t = 0; t < wanted; ++t) helpers.push_back(sys::StartProgramThread(look));
    } catch (const std::exception&) {
      // Fewer helpers, same result.
    }
  }
  for (std::thread& t : helpers) t.join();
  ::close(proc_fd);
  return holder.load();
}

}  // namespace quorvel::link
