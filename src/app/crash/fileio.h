#pragma once
// The crash reporter's file operations, defined once per system
// (fileio_posix.cpp, fileio_win.cpp; CMake picks one). Paths are UTF-8.
//
// POSIX: system calls only, no allocation, no locks of the process, EINTR
// retried; the fatal signal path uses these helpers too, so every function
// here is async-signal-safe there. Windows: the path functions convert to
// UTF-16 and so allocate; the fatal exception path uses only WriteAll.
//
// The crash log's writer builds its locked, atomic rewrite from these; what
// each system does for "not through a link", "durable" and "replace" is
// said at each definition.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel::app::crash {

// A descriptor (POSIX) or a HANDLE (Windows).
#if defined(_WIN32)
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// Owns one open file; not Valid() when the opening failed.
class FileDescriptor final {
public:
  FileDescriptor() noexcept;
  explicit FileDescriptor(NativeFile fd) noexcept : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  bool Valid() const noexcept;
  NativeFile Get() const noexcept { return fd_; }

private:
  NativeFile fd_;
};

// Takes an exclusive lock on the whole file, owned by the open file
// (so two threads with two descriptors exclude each other, and the lock
// goes when the file is closed). wait=false tries once.
bool LockWholeFile(NativeFile fd, bool wait) noexcept;
void UnlockWholeFile(NativeFile fd) noexcept;

// Writes all bytes; false on an error.
bool WriteAll(NativeFile fd, const char* data, std::size_t size) noexcept;
// Reads up to size bytes from offset on; returns how many were read.
std::size_t ReadAt(NativeFile fd, char* data, std::size_t size, std::uint64_t offset) noexcept;

// The fixed lock file: opened for reading and writing, made when missing,
// never through a link.
NativeFile OpenLockFile(const char* path) noexcept;
// An existing file for reading.
NativeFile OpenForReading(const char* path) noexcept;
// The size of a regular file; false for anything else (a folder, a device).
bool RegularFileSize(NativeFile fd, std::uint64_t& size) noexcept;
// A new, empty file at path for writing, whatever was there (a stale file,
// a link) removed first; never written through a link.
NativeFile CreateFresh(const char* path) noexcept;
// Waits until the file's data are on the disk.
bool SyncFile(NativeFile fd) noexcept;
// Puts `from` in place of `to` in one step: a reader sees the old file or
// the new one, never a mix or none.
bool MoveOver(const char* from, const char* to) noexcept;
// Makes a replace in `folder` durable where the system needs a separate step.
void SyncFolder(const char* folder) noexcept;
void RemoveFile(const char* path) noexcept;

// Where the file name of `path` begins after its folder: one past the last
// separator ('/'; on Windows '\\' as well), or 0.
std::size_t NameStart(std::string_view path) noexcept;

}  // namespace quorvel::app::crash
