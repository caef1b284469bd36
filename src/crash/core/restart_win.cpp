#include "crash/core/restart.h"

#include <windows.h>

#include <vector>

namespace quorvel::crash {

struct RestartPlan::Start {
  std::wstring application;   // this executable, from GetModuleFileNameW
  std::wstring command_line;  // as this process got it (GetCommandLineW)
  std::wstring directory;     // the working directory at start-up
  STARTUPINFOW startup{};     // the show request this process got
};

// argc and argv are not used: Windows hands a program one command line,
// and the new instance gets exactly that line back.
RestartPlan::RestartPlan(std::string, int, char**) : start_(std::make_unique<Start>()) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) break;
    if (n < buffer.size()) {
      start_->application.assign(buffer.data(), n);
      break;
    }
    if (buffer.size() >= 32768) break;
    buffer.resize(buffer.size() * 2);
  }
  start_->command_line = ::GetCommandLineW();
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size > 0) {
    std::vector<wchar_t> directory(size);
    const DWORD n = ::GetCurrentDirectoryW(size, directory.data());
    if (n > 0 && n < size) start_->directory.assign(directory.data(), n);
  }
  ::GetStartupInfoW(&start_->startup);
}

RestartPlan::~RestartPlan() = default;

// The clipboard needs no hand-over here: Windows keeps its data after the
// process that put it there has ended.
int RestartPlan::Spawn(std::string_view) const {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Only the show request is passed on (minimised, maximised, as the
  // shortcut or the caller asked); no standard handles, no desktop.
  if ((start_->startup.dwFlags & STARTF_USESHOWWINDOW) != 0) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = start_->startup.wShowWindow;
  }
  // CreateProcessW may write into the command line.
  std::vector<wchar_t> command(start_->command_line.begin(), start_->command_line.end());
  command.push_back(L'\0');
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(start_->application.empty() ? nullptr : start_->application.c_str(), command.data(),
                        nullptr, nullptr, /*bInheritHandles=*/FALSE, 0,
                        /*same environment*/ nullptr, start_->directory.empty() ? nullptr : start_->directory.c_str(),
                        &startup, &started)) {
    return -1;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return static_cast<int>(started.dwProcessId);
}

std::string RestartPlan::TakeClipboardHandOver() { return {}; }

}  // namespace quorvel::crash
