#pragma once
// Small file helpers of the crash reporter, built on system calls only: no
// allocation, no locks of the process, EINTR retried. The fatal signal path
// uses them as well, so every function here is async-signal-safe.

#include <sys/types.h>

#include <cstddef>

namespace quorvel::app::crash {

// Owns one descriptor; -1 when none.
class FileDescriptor final {
public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  bool Valid() const noexcept { return fd_ >= 0; }
  int Get() const noexcept { return fd_; }

private:
  int fd_ = -1;
};

// Takes an exclusive lock on the whole file, owned by the open file
// description (so two threads with two descriptors exclude each other, and
// the lock goes when the descriptor is closed). wait=false tries once.
bool LockWholeFile(int fd, bool wait) noexcept;
void UnlockWholeFile(int fd) noexcept;

// Writes all bytes; false on an error.
bool WriteAll(int fd, const char* data, std::size_t size) noexcept;
// Reads up to size bytes from offset on; returns how many were read.
std::size_t ReadAt(int fd, char* data, std::size_t size, off_t offset) noexcept;

}  // namespace quorvel::app::crash
