#include "crash/log/fileio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace quorvel::crash {

FileDescriptor::FileDescriptor() noexcept : fd_(-1) {}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::Valid() const noexcept { return fd_ >= 0; }

bool WriteAll(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t ReadAt(int fd, char* data, std::size_t size, std::uint64_t offset) noexcept {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool SyncFile(int fd) noexcept { return ::fsync(fd) == 0; }

void PauseMilliseconds(unsigned milliseconds) noexcept {
  timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

std::size_t NameStart(std::string_view path) noexcept {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The folder's descriptor and the names in it: every file of the log is
// opened relative to the descriptor (openat, renameat), so no path is
// built after construction.
struct LogFolder::Native {
  int folder = -1;
  bool locked = false;
  std::string log_name;
  std::string temp_name;
};

LogFolder::LogFolder(const std::string& log_path) : native_(std::make_unique<Native>()) {
  const std::size_t name_start = NameStart(log_path);
  const std::string folder = name_start == 0 ? "." : name_start == 1 ? "/" : log_path.substr(0, name_start - 1);
  native_->log_name = log_path.substr(name_start);
  native_->temp_name = native_->log_name + ".tmp";
  if (native_->log_name.empty()) return;
  native_->folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

LogFolder::~LogFolder() {
  if (native_->folder >= 0) ::close(native_->folder);
}

bool LogFolder::Valid() const noexcept { return native_->folder >= 0; }

// flock on the folder's own descriptor: no lock file beside the log, and
// the lock belongs to this open of the folder, so two LogFolders exclude
// each other also within one process. It goes when the descriptor closes,
// also when the process is killed.
bool LogFolder::Lock(bool wait) noexcept {
  Native& n = *native_;
  if (n.folder < 0) return false;
  for (;;) {
    if (::flock(n.folder, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) {
      n.locked = true;
      return true;
    }
    if (errno != EINTR) return false;
  }
}

void LogFolder::Unlock() noexcept {
  if (!native_->locked) return;
  ::flock(native_->folder, LOCK_UN);
  native_->locked = false;
}

// O_NOFOLLOW: the text of a file a link points to must not reach the log;
// O_NONBLOCK: opening a FIFO waits for a writer otherwise.
int LogFolder::OpenLog(ExistingLog& existing) noexcept {
  existing = ExistingLog{};
  const int fd =
      ::openat(native_->folder, native_->log_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    existing.kind = errno == ENOENT ? ExistingLog::Kind::kMissing : ExistingLog::Kind::kOther;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    existing.kind = ExistingLog::Kind::kOther;
    ::close(fd);
    return -1;
  }
  existing.kind = ExistingLog::Kind::kRegular;
  existing.size = static_cast<std::uint64_t>(st.st_size);
  existing.mode = static_cast<unsigned>(st.st_mode & 07777);
  return fd;
}

// unlinkat removes a link itself, and O_EXCL | O_NOFOLLOW refuses whatever
// appeared at the name meanwhile.
// An old log's mode is set with fchmod, which the umask does not cut.
int LogFolder::CreateTemp(unsigned mode) noexcept {
  ::unlinkat(native_->folder, native_->temp_name.c_str(), 0);
  const int fd = ::openat(native_->folder, native_->temp_name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode != 0 ? 0600 : 0644);
  if (fd >= 0 && mode != 0) ::fchmod(fd, static_cast<mode_t>(mode));
  return fd;
}

// renameat is atomic but not durable until the folder itself is synced.
bool LogFolder::ReplaceLogWithTemp() noexcept {
  Native& n = *native_;
  if (::renameat(n.folder, n.temp_name.c_str(), n.folder, n.log_name.c_str()) != 0) return false;
  ::fsync(n.folder);
  return true;
}

void LogFolder::RemoveTemp() noexcept { ::unlinkat(native_->folder, native_->temp_name.c_str(), 0); }

int LogFolder::OpenLogForAppend() noexcept {
  const int fd = ::openat(native_->folder, native_->log_name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace quorvel::crash
