#pragma once
// For the Win32 tests: this test program copied into another folder (one
// named with letters the ANSI code page lacks, say) and started from there
// with a command line as typed, as a copy of the program on a technician's
// PC would be. The copy's first argument names the role it plays (see the
// test program's main).
//
// Does not: quote the arguments; they go on the command line as given.

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::test {

inline std::wstring SelfPath() {
  wchar_t path[32768];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, 32768);
  return std::wstring(path, n);
}

// Whether the ANSI code page lacks a letter of `text` (a conversion through
// it would change the text).
inline bool AnsiCodePageLacksALetterOf(std::wstring_view text) {
  // UTF-8 holds every letter (and takes no flags or default character).
  if (::GetACP() == CP_UTF8) return false;
  BOOL lossy = FALSE;
  const int size = static_cast<int>(text.size());
  return ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, &lossy) == 0 ||
         lossy != FALSE;
}

class CopiedProgram final {
public:
  // Copies this program to folder/file_name, making the folder.
  CopiedProgram(const std::filesystem::path& folder, const std::wstring& file_name) : path_(folder / file_name) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(SelfPath(), path_);
  }
  CopiedProgram(const CopiedProgram&) = delete;
  CopiedProgram& operator=(const CopiedProgram&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // Starts the copy with `arguments` after its quoted path and waits for
  // its end; false when it could not be started. The line it was started
  // with is CommandLine(), its exit code ExitCode().
  bool Run(const std::wstring& arguments) {
    command_line_ = L"\"" + path_.wstring() + L"\" " + arguments;
    // CreateProcessW may write into the line it is given.
    std::wstring line = command_line_;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(path_.wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info)) {
      return false;
    }
    ::WaitForSingleObject(info.hProcess, INFINITE);
    ::GetExitCodeProcess(info.hProcess, &exit_code_);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
  }
  const std::wstring& CommandLine() const { return command_line_; }
  DWORD ExitCode() const { return exit_code_; }

private:
  std::filesystem::path path_;
  std::wstring command_line_;
  DWORD exit_code_ = static_cast<DWORD>(-1);
};

}  // namespace quorvel::test
