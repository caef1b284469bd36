#include "crash/core/restart.h"

#include <windows.h>

#include <string>
#include <vector>

namespace quorvel::crash {
namespace {

std::wstring g_ready_name;  // in a restart's new instance: the old one's event

}  // namespace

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
int RestartPlan::Spawn(std::string_view, std::string* why) const {
  // The handshake's event, named for this process and this try.
  static unsigned tries = 0;
  const std::wstring ready_name = L"Local\\quorvel-restart-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(tries++);
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
  if (ready == nullptr) return -1;
  const std::wstring variable = L"QUORVEL_RESTART_READY";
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
  // The new instance inherits this environment with the event's name.
  ::SetEnvironmentVariableW(variable.c_str(), ready_name.c_str());
  const BOOL created = ::CreateProcessW(start_->application.empty() ? nullptr : start_->application.c_str(), command.data(),
                        nullptr, nullptr, /*bInheritHandles=*/FALSE, 0,
                        /*same environment*/ nullptr, start_->directory.empty() ? nullptr : start_->directory.c_str(),
                        &startup, &started);
  ::SetEnvironmentVariableW(variable.c_str(), nullptr);
  if (!created) {
    ::CloseHandle(ready);
    return -1;
  }
  ::CloseHandle(started.hThread);
  // Its word, its end, or the time limit, whichever comes first.
  HANDLE waits[] = {ready, started.hProcess};
  const DWORD result = ::WaitForMultipleObjects(2, waits, FALSE,
                                                static_cast<DWORD>(kReadyTimeout.count() * 1000));
  bool came_up = result == WAIT_OBJECT_0;
  if (!came_up && why != nullptr) {
    *why = result == WAIT_OBJECT_0 + 1 ? "the new instance ended at its start"
                                       : "the new instance did not show its window in time";
  }
  if (!came_up && result != WAIT_OBJECT_0 + 1) ::TerminateProcess(started.hProcess, 1);
  ::CloseHandle(started.hProcess);
  ::CloseHandle(ready);
  return came_up ? static_cast<int>(started.dwProcessId) : -1;
}

void RestartPlan::TakeReadyHandOver() {
  wchar_t name[256] = {};
  const DWORD n = ::GetEnvironmentVariableW(L"QUORVEL_RESTART_READY", name, 256);
  g_ready_name = n > 0 && n < 256 ? std::wstring(name, n) : std::wstring();
  ::SetEnvironmentVariableW(L"QUORVEL_RESTART_READY", nullptr);
}

void RestartPlan::ReportReady() {
  if (g_ready_name.empty()) return;
  if (HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, g_ready_name.c_str())) {
    ::SetEvent(ready);
    ::CloseHandle(ready);
  }
  g_ready_name.clear();
}

std::string RestartPlan::TakeClipboardHandOver() { return {}; }

}  // namespace quorvel::crash
