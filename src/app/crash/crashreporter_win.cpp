// The crash reporter on Windows until its report dialog has a Win32 form of
// its own: the same installation, counting, one-at-a-time rule and crash
// log as on Linux, with a plain message box (the exception's message, OK)
// in place of the report dialog. No Details, copy box or Restart here.
#include "app/crash/crashreporter.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "app/crash/crashlog.h"
#include "app/crash/crashplatform.h"
#include "app/crash/fatalsignal.h"
#include "app/crash/report.h"
#include "forms/tapplication.h"
#include "sys/threadfailure.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

namespace quorvel::app {
namespace {

struct State {
  crash::ApplicationFacts application;
  std::string executable;
  std::string log_path;
  std::string log_path_for_testing;
  std::function<void()> before_restart;
  std::atomic<int> count{0};
  DWORD gui_thread = 0;
  // One report at a time: the thread showing one, and the reports raised
  // on that same thread meanwhile (a timer firing inside the message box).
  std::mutex mutex;
  std::condition_variable idle;
  bool busy = false;
  DWORD busy_thread = 0;
  std::deque<std::shared_ptr<crash::Report>> queued;
  std::terminate_handler previous_terminate = nullptr;
};

State& TheState() {
  static State* const state = new State();  // never destroyed: threads may report late
  return *state;
}

std::string CurrentLogPath() {
  State& s = TheState();
  return s.log_path_for_testing.empty() ? s.log_path : s.log_path_for_testing;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
  if (needed > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
  return wide;
}

void ShowAndLog(crash::Report& report) {
  State& s = TheState();
  ++s.count;
  report.StartCallStack();
  MessageBeep(MB_ICONHAND);
  // Task-modal: the thread's windows take no input until OK, but keep
  // painting and their timers keep firing.
  MessageBoxW(nullptr, Wide(report.Failure().message).c_str(), Wide(s.application.title).c_str(),
              MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
  const std::string path = CurrentLogPath();
  if (path.empty() || !crash::CrashLog(path).Append(report.Text())) {
    std::fprintf(stderr, "%s: the crash log %s could not be written\n", report.Failure().class_name.c_str(),
                 path.c_str());
  }
}

[[noreturn]] void OnTerminate() {
  if (const std::exception_ptr failure = std::current_exception()) {
    CrashReporter::Report(failure);
    std::_Exit(1);
  }
  std::abort();
}

}  // namespace

void CrashReporter::Install(int argc, char** argv) {
  State& s = TheState();
  s.application.started = std::chrono::steady_clock::now();
  s.executable = crash::platform::ExecutablePath();
  if (s.executable.empty()) s.executable = argc > 0 && argv[0] != nullptr ? argv[0] : "quorvel.exe";
  s.application.title = forms::TApplication::TitleFromExecutable(s.executable);
  s.application.version = QUORVEL_VERSION;
  s.application.command_line = crash::JoinCommandLine(argc, argv);
  s.log_path = crash::CrashLog::PathForExecutable(s.executable);
  s.gui_thread = GetCurrentThreadId();
  sys::SetThreadFailureHandler(&CrashReporter::Report);
  s.previous_terminate = std::set_terminate(OnTerminate);
  crash::FatalSignals::Install(CurrentLogPath(), s.application.title + " " + s.application.version);
}

void CrashReporter::Report(std::exception_ptr failure) noexcept {
  if (!failure) return;
  try {
    if (crash::DescribeFailure(failure).is_abort) return;
    State& s = TheState();
    const DWORD self = GetCurrentThreadId();
    auto report = std::make_shared<crash::Report>(failure, s.application, self == s.gui_thread);
    std::unique_lock lock(s.mutex);
    s.queued.push_back(std::move(report));
    // Raised inside the report in progress on this thread: shown after it.
    if (s.busy && s.busy_thread == self) return;
    s.idle.wait(lock, [&] { return !s.busy; });
    s.busy = true;
    s.busy_thread = self;
    while (!s.queued.empty()) {
      const std::shared_ptr<crash::Report> next = s.queued.front();
      s.queued.pop_front();
      lock.unlock();
      ShowAndLog(*next);
      lock.lock();
    }
    s.busy = false;
    s.idle.notify_all();
  } catch (...) {
    std::fputs("An error could not be reported (out of memory?)\n", stderr);
  }
}

void CrashReporter::Remove() {
  sys::SetThreadFailureHandler({});
  State& s = TheState();
  if (s.previous_terminate != nullptr) std::set_terminate(s.previous_terminate);
  crash::FatalSignals::Remove();
  s.before_restart = nullptr;
}

void CrashReporter::SetBeforeRestart(std::function<void()> hook) { TheState().before_restart = std::move(hook); }

int CrashReporter::ReportCount() { return TheState().count.load(); }

std::string CrashReporter::LogPath() { return CurrentLogPath(); }

void CrashReporter::SetLogPathForTesting(std::string path) {
  TheState().log_path_for_testing = std::move(path);
  crash::FatalSignals::Remove();
  if (!TheState().executable.empty()) crash::FatalSignals::Install(CurrentLogPath(), TheState().application.title);
}

void CrashReporter::SetOnDialogShownForTesting(std::function<void(crash::ReportDialog&)> /*hook*/) {
  // No report dialog here: the message box offers nothing to drive.
}

}  // namespace quorvel::app
