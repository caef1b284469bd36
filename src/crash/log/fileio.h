#pragma once
// The crash log's file operations, defined once per system
// (fileio_posix.cpp, fileio_win.cpp; CMake picks one). Paths are UTF-8.
//
// POSIX: after a LogFolder is made, every call here is a system call on
// descriptors and names prepared then: no allocation, no locks of the
// process, EINTR retried. The fatal signal path uses them too, so they are
// async-signal-safe there. Windows: the calls use the wide paths prepared
// by LogFolder; the fatal exception path uses none of them.
//
// The crash log's writer (crashlog.cpp) builds its locked, atomic rewrite
// from these; what each system does for "not through a link", "durable"
// and "replace" is said at each definition.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel::crash {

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

// Writes all bytes; false on an error.
bool WriteAll(NativeFile fd, const char* data, std::size_t size) noexcept;
// Reads up to size bytes from offset on; returns how many were read.
std::size_t ReadAt(NativeFile fd, char* data, std::size_t size, std::uint64_t offset) noexcept;
// Waits until the file's data are on the disk.
bool SyncFile(NativeFile fd) noexcept;
// Sleeps (nanosleep, Sleep).
void PauseMilliseconds(unsigned milliseconds) noexcept;

// Where the file name of `path` begins after its folder: one past the last
// separator ('/'; on Windows '\\' as well), or 0.
std::size_t NameStart(std::string_view path) noexcept;

// What is at the log's path when the writer looks.
struct ExistingLog final {
  // kOther: a link, a FIFO, a device, a folder, or a file we may not read.
  enum class Kind { kMissing, kRegular, kOther };
  Kind kind = Kind::kMissing;
  std::uint64_t size = 0;
  unsigned mode = 0;  // POSIX permission bits of a regular log; 0 on Windows
};

// The folder of one crash log and the log's files in it: the log and the
// temporary file beside it (the log's name + ".tmp"; on Windows also
// "<log>.new" for the moment the new log is copied in); and the writers'
// lock (POSIX: flock on the folder's descriptor; Windows: LockFileEx on a
// byte range of the log file itself, past its end, which spans sessions and
// spellings of the path).
// Made once per writer (or once at installation for the fatal path); the
// calls after that are the allocation-free ones described above.
class LogFolder final {
public:
  explicit LogFolder(const std::string& log_path);
  ~LogFolder();
  LogFolder(const LogFolder&) = delete;
  LogFolder& operator=(const LogFolder&) = delete;

  // False when the folder cannot be used at all.
  bool Valid() const noexcept;

  // The lock that lets one writer at a time rewrite the log, owned by this
  // LogFolder (two of them exclude each other, also in one process); it goes
  // with Unlock or the destructor. wait=false tries once.
  bool Lock(bool wait) noexcept;
  void Unlock() noexcept;

  // Opens the log for reading and says what is there. Never through a link
  // and never waiting (a FIFO would block for good): only a regular file is
  // opened, anything else is kOther.
  NativeFile OpenLog(ExistingLog& existing) noexcept;
  // A new, empty temporary file for writing, whatever was at its name (a
  // stale file, a link) removed first; never written through a link. With
  // `mode` (an old log's) it gets exactly that mode; with 0 the usual one.
  NativeFile CreateTemp(unsigned mode) noexcept;
  // Puts the temporary file in place of the log and makes that durable.
  // POSIX: in one step (a reader sees the old log or the new one, never a
  // mix or none). Windows: the log stays the same file, which holds the
  // lock; the whole new text is copied into it (see fileio_win.cpp).
  bool ReplaceLogWithTemp() noexcept;
  void RemoveTemp() noexcept;
  // The log opened for adding at its end, for the fatal path's last resort:
  // a regular file only, made when missing, never through a link, never
  // waiting.
  NativeFile OpenLogForAppend() noexcept;

private:
  struct Native;  // what the system needs; one per system
  std::unique_ptr<Native> native_;
};

// Holds a LogFolder's writers' lock for exactly its own lifetime: the
// constructor takes it, the destructor gives it back, so no path out of a
// writer leaves it held. `tries` 0 waits until the lock is free; otherwise
// it is tried that many times, `pause_milliseconds` apart, and Held() says
// whether it was had. Makes only the LogFolder's allocation-free calls.
class ScopedLogLock final {
public:
  ScopedLogLock(LogFolder& folder, int tries, unsigned pause_milliseconds) noexcept : folder_(folder) {
    held_ = tries == 0 && folder_.Lock(/*wait=*/true);
    for (int i = 0; i < tries && !held_; ++i) {
      held_ = folder_.Lock(/*wait=*/false);
      if (!held_) PauseMilliseconds(pause_milliseconds);
    }
  }
  ~ScopedLogLock() {
    if (held_) folder_.Unlock();
  }
  ScopedLogLock(const ScopedLogLock&) = delete;
  ScopedLogLock& operator=(const ScopedLogLock&) = delete;

  bool Held() const noexcept { return held_; }

private:
  LogFolder& folder_;
  bool held_ = false;
};

}  // namespace quorvel::crash
