// The crash log's file operations on Windows. Paths are UTF-8, turned into
// UTF-16 once, when the LogFolder is made.
#include "crash/log/fileio.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "crash/log/widetext.h"

namespace quorvel::crash {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link (or junction) itself
// instead of what it points to; such a file is then refused.
HANDLE OpenNoLink(const std::wstring& path, DWORD access, DWORD disposition) {
  if (path.empty()) return INVALID_HANDLE_VALUE;
  HANDLE file = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(file);
    ::SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

}  // namespace

FileDescriptor::FileDescriptor() noexcept : fd_(INVALID_HANDLE_VALUE) {}

FileDescriptor::~FileDescriptor() {
  if (Valid()) ::CloseHandle(fd_);
}

bool FileDescriptor::Valid() const noexcept { return fd_ != INVALID_HANDLE_VALUE && fd_ != nullptr; }

bool WriteAll(NativeFile fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(fd, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

std::size_t ReadAt(NativeFile fd, char* data, std::size_t size, std::uint64_t offset) noexcept {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t left = size - done;
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD read = 0;
    if (!::ReadFile(fd, data + done, chunk, &read, &at) || read == 0) break;
    done += read;
  }
  return done;
}

bool SyncFile(NativeFile fd) noexcept { return ::FlushFileBuffers(fd) != 0; }

void PauseMilliseconds(unsigned milliseconds) noexcept { ::Sleep(milliseconds); }

std::size_t NameStart(std::string_view path) noexcept {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

struct LogFolder::Native {
  std::wstring log;
  std::wstring temp;
  std::wstring ready;  // the new log, whole, until it is copied in
  HANDLE lock = INVALID_HANDLE_VALUE;  // the log, held while locked
  bool locked = false;
};

namespace {

// The writers' lock is a byte-range lock of the log file itself, far past
// any content it will have: it follows the file, not its name, so it holds
// across sessions, users, machines sharing a folder and every spelling of
// the path, and a lock past the end keeps no reader from the content.
constexpr DWORD kLockOffsetLow = 0xfffffffe;
constexpr DWORD kLockOffsetHigh = 0x7fffffff;

bool LockRange(HANDLE file, bool wait) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return ::LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

void UnlockRange(HANDLE file) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  ::UnlockFileEx(file, 0, 1, 0, &at);
}

// Puts the whole new log (`from`) into the log (`to`) in place: the log
// stays the same file, so the lock on it stays good for every writer.
bool CopyInto(HANDLE to, const std::wstring& from) {
  HANDLE source = OpenNoLink(from, GENERIC_READ, OPEN_EXISTING);
  if (source == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER zero{};
  bool ok = ::SetFilePointerEx(to, zero, nullptr, FILE_BEGIN) != 0;
  char chunk[16384];
  for (DWORD read = 0; ok && ::ReadFile(source, chunk, sizeof chunk, &read, nullptr) && read > 0;) {
    ok = WriteAll(to, chunk, read);
  }
  ::CloseHandle(source);
  return ok && ::SetEndOfFile(to) && ::FlushFileBuffers(to);
}

}  // namespace

LogFolder::LogFolder(const std::string& log_path) : native_(std::make_unique<Native>()) {
  native_->log = Wide(log_path);
  native_->temp = Wide(log_path + ".tmp");
  native_->ready = Wide(log_path + ".new");
}

LogFolder::~LogFolder() { Unlock(); }

bool LogFolder::Valid() const noexcept { return !native_->log.empty(); }

// The log is opened (made empty when missing) and its range locked. What
// cannot be opened as a regular file of ours (a link, a folder, a file this
// user may not write) needs no lock: the writer refuses it or fails on it.
// A writer killed while it copied a new log in left that new log whole
// beside it: it is copied in first.
bool LogFolder::Lock(bool wait) noexcept {
  Native& n = *native_;
  if (n.log.empty()) return false;
  if (n.locked) return true;
  HANDLE file = OpenNoLink(n.log, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) {
    n.locked = true;
    return true;
  }
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    n.locked = true;
    return true;
  }
  if (!LockRange(file, wait)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    // Another writer holds it; otherwise the file system keeps no locks
    // (some shares), and the writer goes on without.
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    n.locked = true;
    return true;
  }
  n.lock = file;
  n.locked = true;
  if (::GetFileAttributesW(n.ready.c_str()) != INVALID_FILE_ATTRIBUTES && CopyInto(n.lock, n.ready)) {
    ::DeleteFileW(n.ready.c_str());
  }
  return true;
}

void LogFolder::Unlock() noexcept {
  Native& n = *native_;
  if (n.lock != INVALID_HANDLE_VALUE) {
    UnlockRange(n.lock);
    ::CloseHandle(n.lock);
    n.lock = INVALID_HANDLE_VALUE;
  }
  n.locked = false;
}

NativeFile LogFolder::OpenLog(ExistingLog& existing) noexcept {
  existing = ExistingLog{};
  if (native_->log.empty()) return INVALID_HANDLE_VALUE;
  // A link (reparse point) is opened itself and then refused, not followed.
  HANDLE file = ::CreateFileW(native_->log.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    existing.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ExistingLog::Kind::kMissing
                                                                                    : ExistingLog::Kind::kOther;
    return INVALID_HANDLE_VALUE;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    existing.kind = ExistingLog::Kind::kOther;
    ::CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  existing.kind = ExistingLog::Kind::kRegular;
  existing.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return file;
}

// DeleteFileW removes a link itself, never its target; CREATE_NEW then
// refuses whatever appeared at the name meanwhile.
NativeFile LogFolder::CreateTemp(unsigned) noexcept {
  if (native_->temp.empty()) return INVALID_HANDLE_VALUE;
  ::DeleteFileW(native_->temp.c_str());
  return OpenNoLink(native_->temp, GENERIC_WRITE, CREATE_NEW);
}

// The temporary file, whole and on the disk, becomes "<log>.new" in one
// step (MOVEFILE_WRITE_THROUGH returns once the rename is on the disk), and
// is then copied into the locked log in place. A writer killed during the
// copy leaves "<log>.new", which the next writer copies in before anything
// else; a reader outside the writers sees a mix only during the copy.
bool LogFolder::ReplaceLogWithTemp() noexcept {
  Native& n = *native_;
  if (n.log.empty() || n.temp.empty()) return false;
  if (n.lock == INVALID_HANDLE_VALUE) {
    // No lock on the log to keep (it could not be opened): replaced by name.
    return ::MoveFileExW(n.temp.c_str(), n.log.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!::MoveFileExW(n.temp.c_str(), n.ready.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
  if (!CopyInto(n.lock, n.ready)) return false;
  ::DeleteFileW(n.ready.c_str());
  return true;
}

void LogFolder::RemoveTemp() noexcept {
  if (!native_->temp.empty()) ::DeleteFileW(native_->temp.c_str());
}

NativeFile LogFolder::OpenLogForAppend() noexcept {
  HANDLE file = OpenNoLink(native_->log, FILE_APPEND_DATA, OPEN_ALWAYS);
  return file;
}

}  // namespace quorvel::crash
