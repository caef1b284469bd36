// The crash log's file operations on Windows. Paths are UTF-8, turned into
// UTF-16 once, when the LogFolder is made.
#include "crash/log/fileio.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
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
  HANDLE mutex = nullptr;
  bool locked = false;
};

namespace {

// The writers' lock of one log: a named mutex of the session, named after
// the log's full path in upper case (Windows names ignore case), hashed, as
// a mutex name may hold no backslash.
std::wstring MutexName(const std::wstring& log) {
  std::wstring full(32768, L'\0');
  const DWORD n = ::GetFullPathNameW(log.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(n > 0 && n < full.size() ? n : 0);
  if (full.empty()) full = log;
  ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const wchar_t c : full) {
    hash = (hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\quorvel-crash-log-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

LogFolder::LogFolder(const std::string& log_path) : native_(std::make_unique<Native>()) {
  native_->log = Wide(log_path);
  native_->temp = Wide(log_path + ".tmp");
  if (native_->log.empty()) return;
  native_->mutex = ::CreateMutexW(nullptr, FALSE, MutexName(native_->log).c_str());
}

LogFolder::~LogFolder() {
  Unlock();
  if (native_->mutex != nullptr) ::CloseHandle(native_->mutex);
}

bool LogFolder::Valid() const noexcept { return !native_->log.empty() && native_->mutex != nullptr; }

// A mutex belongs to the thread that holds it, and one whose holder ended
// (a writer killed midway) is handed on as abandoned: the log is whole
// even then, as every rewrite replaces it in one step.
bool LogFolder::Lock(bool wait) noexcept {
  Native& n = *native_;
  if (n.mutex == nullptr) return false;
  const DWORD result = ::WaitForSingleObject(n.mutex, wait ? INFINITE : 0);
  n.locked = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
  return n.locked;
}

void LogFolder::Unlock() noexcept {
  if (!native_->locked) return;
  ::ReleaseMutex(native_->mutex);
  native_->locked = false;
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

// MOVEFILE_WRITE_THROUGH: returns once the rename is on the disk, so no
// step for the folder follows.
bool LogFolder::ReplaceLogWithTemp() noexcept {
  if (native_->log.empty() || native_->temp.empty()) return false;
  return ::MoveFileExW(native_->temp.c_str(), native_->log.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
         0;
}

void LogFolder::RemoveTemp() noexcept {
  if (!native_->temp.empty()) ::DeleteFileW(native_->temp.c_str());
}

NativeFile LogFolder::OpenLogForAppend() noexcept {
  HANDLE file = OpenNoLink(native_->log, FILE_APPEND_DATA, OPEN_ALWAYS);
  return file;
}

}  // namespace quorvel::crash
