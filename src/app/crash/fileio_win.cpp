// The crash log's file operations on Windows. Paths are UTF-8, turned into
// UTF-16 for the wide calls. Locks are LockFileEx ranges over the whole
// file, owned by the handle (two handles exclude each other, also in one
// process); they go when the handle is closed.
#include "app/crash/fileio.h"

#include <windows.h>

#include <string>

namespace quorvel::app::crash {
namespace {

std::wstring Wide(const char* path) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link (or junction) itself
// instead of what it points to; such a file is then refused.
HANDLE OpenNoLink(const char* path, DWORD access, DWORD disposition) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) return INVALID_HANDLE_VALUE;
  HANDLE file = ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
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

bool LockWholeFile(NativeFile fd, bool wait) noexcept {
  OVERLAPPED at{};
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return ::LockFileEx(fd, flags, 0, MAXDWORD, MAXDWORD, &at) != 0;
}

void UnlockWholeFile(NativeFile fd) noexcept {
  OVERLAPPED at{};
  ::UnlockFileEx(fd, 0, MAXDWORD, MAXDWORD, &at);
}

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

NativeFile OpenLockFile(const char* path) noexcept {
  try {
    return OpenNoLink(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  } catch (...) {
    return INVALID_HANDLE_VALUE;
  }
}

NativeFile OpenForReading(const char* path) noexcept {
  try {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  } catch (...) {
    return INVALID_HANDLE_VALUE;
  }
}

bool RegularFileSize(NativeFile fd, std::uint64_t& size) noexcept {
  if (::GetFileType(fd) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(fd, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

// DeleteFileW removes a link itself, never its target; CREATE_NEW then
// refuses whatever appeared at the name meanwhile.
NativeFile CreateFresh(const char* path) noexcept {
  try {
    const std::wstring wide = Wide(path);
    if (wide.empty()) return INVALID_HANDLE_VALUE;
    ::DeleteFileW(wide.c_str());
    return OpenNoLink(path, GENERIC_WRITE, CREATE_NEW);
  } catch (...) {
    return INVALID_HANDLE_VALUE;
  }
}

bool SyncFile(NativeFile fd) noexcept { return ::FlushFileBuffers(fd) != 0; }

// MOVEFILE_WRITE_THROUGH: returns once the rename is on the disk, so no
// step for the folder follows.
bool MoveOver(const char* from, const char* to) noexcept {
  try {
    const std::wstring wide_from = Wide(from);
    const std::wstring wide_to = Wide(to);
    if (wide_from.empty() || wide_to.empty()) return false;
    return ::MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  } catch (...) {
    return false;
  }
}

void SyncFolder(const char*) noexcept {}

void RemoveFile(const char* path) noexcept {
  try {
    const std::wstring wide = Wide(path);
    if (!wide.empty()) ::DeleteFileW(wide.c_str());
  } catch (...) {
  }
}

std::size_t NameStart(std::string_view path) noexcept {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace quorvel::app::crash
