// The log's place on Windows: whether a file can be made beside the log
// (the rights of this process's token decide, which no attribute tells),
// and %LOCALAPPDATA%\Quorvel\.
#include <windows.h>

#include <string>

#include "crash/log/logplace.h"
#include "crash/log/widetext.h"

namespace quorvel::crash::platform {

bool FolderWritable(const std::string& path) {
  // A file beside the log, made and gone again at once, while a report is
  // being made (not the rewrite's "<log>.tmp", which a writer of another
  // process may be making this moment). One there already (another
  // process probing) shows the folder writable too.
  const std::wstring temp = Wide(path + ".probe");
  HANDLE probe = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    return true;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_SHARING_VIOLATION;
}

std::string UserLogFolder(bool make) {
  wchar_t base[MAX_PATH * 2];
  const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", base, static_cast<DWORD>(std::size(base)));
  if (n == 0 || n >= std::size(base)) return {};
  const std::wstring folder = std::wstring(base, n) + L"\\Quorvel";
  if (make && !::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  return Utf8(folder) + "\\";
}

std::string LastFailure() {
  const DWORD error = ::GetLastError();
  wchar_t text[512] = {};
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                   text, static_cast<DWORD>(std::size(text)), nullptr);
  std::string words = Utf8(text, n);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
  return words.empty() ? "error " + std::to_string(error) : words;
}

}  // namespace quorvel::crash::platform
