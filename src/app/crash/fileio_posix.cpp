/*
 * Thin wrappers over POSIX calls from which a log can be replaced as a whole: lock, read the old
 * text, write a fresh file, sync it, rename it over the log, sync the folder. Failures come back
 * as -1, false or a short count, never as an exception. Closing the descriptor that took a lock
 * also gives the lock up.
 */
#include "app/crash/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace quorvel::app::crash {

FileDescriptor::FileDescriptor() noexcept : fd_(-1) {}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::Valid() const noexcept { return fd_ >= 0; }

bool LockWholeFile(int fd, bool wait) noexcept {
  // The OFD commands need l_pid to be 0, which the empty braces give.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    // With wait=false, a lock held elsewhere ends here at once; only an interrupted call is
    // repeated.
    if (errno != EINTR) return false;
  }
}

void UnlockWholeFile(int fd) noexcept {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  ::fcntl(fd, F_OFD_SETLK, &lock);
}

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
    // For size 100 at offset 50, a first read of 60 bytes leads to a second of 40 at offset 110.
    const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // End of file and an error look alike to the caller: a count below size.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// O_NOFOLLOW: a link planted in a shared folder must not make us write
// elsewhere.
int OpenLockFile(const char* path) noexcept {
  return ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
}

int OpenForReading(const char* path) noexcept { return ::open(path, O_RDONLY | O_CLOEXEC); }

bool RegularFileSize(int fd, std::uint64_t& size) noexcept {
  struct stat st {};
  // On false, size keeps its old value.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// unlink removes a link itself, and O_EXCL | O_NOFOLLOW refuses whatever
// appeared at the name meanwhile.
int CreateFresh(const char* path) noexcept {
  ::unlink(path);
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool SyncFile(int fd) noexcept { return ::fsync(fd) == 0; }

bool MoveOver(const char* from, const char* to) noexcept { return ::rename(from, to) == 0; }

// rename is atomic but not durable until the folder itself is synced.
void SyncFolder(const char* folder) noexcept {
  const FileDescriptor dir(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) ::fsync(dir.Get());
}

void RemoveFile(const char* path) noexcept { ::unlink(path); }

std::size_t NameStart(std::string_view path) noexcept {
  const std::size_t slash = path.rfind('/');
  // "logs/app.log" has its slash at 4 and gives 5; "app.log" gives 0; "logs/" gives 5, an empty
  // name.
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace quorvel::app::crash
