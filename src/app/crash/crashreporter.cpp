#include "app/crash/crashreporter.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "app/crash/crashlog.h"
#include "app/crash/crashplatform.h"
#include "app/crash/fatalsignal.h"
#include "app/crash/report.h"
#include "app/crash/reportdialog.h"
#include "app/crash/restart.h"
#include "forms/qt/native.h"
#include "forms/tapplication.h"
#include "sys/threadfailure.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

namespace quorvel::app {
namespace {

using crash::Report;

std::string ExecutablePath(const char* argv0) {
  std::string path = crash::platform::ExecutablePath();
  if (!path.empty()) return path;
  return argv0 != nullptr ? argv0 : "quorvel";
}

// A report waiting for the GUI thread, with the thread that handed it over
// waiting for its end (no waiter for the GUI thread's own reports).
struct Job {
  std::shared_ptr<Report> report;
  std::mutex mutex;
  std::condition_variable changed;
  bool taken = false;      // the GUI thread has it (queued or shown)
  bool abandoned = false;  // the waiter gave up before it was taken
  bool done = false;
};

struct State {
  crash::ApplicationFacts application;
  std::string executable;
  std::string log_path;
  std::string log_path_for_testing;
  std::unique_ptr<crash::RestartPlan> restart;
  std::function<void()> before_restart;
  std::function<void(crash::ReportDialog&)> on_dialog_shown;
  std::atomic<int> count{0};
  // GUI thread only: the report in progress and those queued behind it.
  int depth = 0;
  std::deque<std::shared_ptr<Job>> queue;
  // Reports without a dialog (no GUI), one at a time.
  std::mutex headless;
  std::terminate_handler previous_terminate = nullptr;
};

State& TheState() {
  static State* const state = new State();  // never destroyed: threads may report late
  return *state;
}

std::string CurrentLogPath() {
  State& s = TheState();
  if (!s.log_path_for_testing.empty()) return s.log_path_for_testing;
  return s.log_path;
}

bool GuiAvailable() { return forms::Application != nullptr; }

bool OnGuiThread() {
  return GuiAvailable() && QThread::currentThread() == forms::qt::NativeApplication()->thread();
}

void WriteToLog(const Report& report, const std::string& text) {
  const std::string path = CurrentLogPath();
  if (path.empty() || !crash::CrashLog(path).Append(text)) {
    std::fprintf(stderr, "%s: the crash log %s could not be written\n", report.Failure().class_name.c_str(),
                 path.c_str());
  }
}

void Restart() {
  State& s = TheState();
  if (s.before_restart) {
    try {
      s.before_restart();
    } catch (...) {
      // The restart goes on: the new instance matters more than the port.
    }
  }
  if (s.restart == nullptr || s.restart->Spawn() < 0) {
    // No new instance: this one goes on rather than leave the technician
    // with none.
    std::fprintf(stderr, "The program could not be restarted: %s\n", crash::platform::LastErrorText().c_str());
    return;
  }
  crash::platform::EndProcess(1);
}

void ShowAndLog(Report& report) {
  State& s = TheState();
  const int number = ++s.count;
  QApplication::beep();
  report.StartCallStack();
  crash::ReportDialog dialog(report, s.application.title, number >= CrashReporter::kFirstReportWithRestart);
  if (s.on_dialog_shown) {
    // Run once the dialog is on screen, from inside its modal loop.
    QMetaObject::invokeMethod(
        forms::qt::Window(&dialog), [&dialog, hook = s.on_dialog_shown] { hook(dialog); }, Qt::QueuedConnection);
  }
  dialog.ShowModal();
  const std::string text = report.Text();
  WriteToLog(report, text);
  if (dialog.CopyChecked()) {
    auto* data = new QMimeData();
    data->setText(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
    QGuiApplication::clipboard()->setMimeData(data);
  }
  if (dialog.RestartPressed()) Restart();
}

void Finish(Job& job) {
  std::lock_guard lock(job.mutex);
  job.done = true;
  job.changed.notify_all();
}

// GUI thread: runs the job now, or queues it behind the report in progress.
void RunOnGuiThread(const std::shared_ptr<Job>& job) {
  State& s = TheState();
  s.queue.push_back(job);
  if (s.depth > 0) return;
  ++s.depth;
  const bool quit_on_last = QGuiApplication::quitOnLastWindowClosed();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  while (!s.queue.empty()) {
    const std::shared_ptr<Job> next = s.queue.front();
    s.queue.pop_front();
    try {
      ShowAndLog(*next->report);
    } catch (...) {
      std::fputs("The crash report could not be shown\n", stderr);
    }
    Finish(*next);
  }
  QGuiApplication::setQuitOnLastWindowClosed(quit_on_last);
  --s.depth;
}

void ReportWithoutDialog(Report& report) {
  State& s = TheState();
  std::lock_guard lock(s.headless);
  ++s.count;
  std::fprintf(stderr, "%s: %s\n", report.Failure().class_name.c_str(), report.Failure().message.c_str());
  WriteToLog(report, report.Text());
}

// Another thread: hands the report to the GUI thread and waits, holding no
// lock of its own while it waits.
void HandOver(const std::shared_ptr<Report>& report) {
  auto job = std::make_shared<Job>();
  job->report = report;
  const bool posted = QMetaObject::invokeMethod(
      forms::qt::NativeApplication(),
      [job] {
        {
          std::lock_guard lock(job->mutex);
          if (job->abandoned) return;
          job->taken = true;
          job->changed.notify_all();
        }
        RunOnGuiThread(job);
      },
      Qt::QueuedConnection);
  if (posted) {
    std::unique_lock lock(job->mutex);
    // The GUI thread may be busy (in a join of this very thread, say): give
    // it kHandOverTimeout to take the report, then log it here.
    if (job->changed.wait_for(lock, CrashReporter::kHandOverTimeout, [&] { return job->taken; })) {
      // Taken: wait for its end, however long the technician reads.
      job->changed.wait(lock, [&] { return job->done; });
      return;
    }
    job->abandoned = true;
  }
  ReportWithoutDialog(*report);
}

[[noreturn]] void OnTerminate() {
  // An exception that reached the top of the main block, or of a thread not
  // run by RunGuarded: reported like any other, then the process ends with
  // exit code 1, as after a failed start-up.
  if (const std::exception_ptr failure = std::current_exception()) {
    CrashReporter::Report(failure);
    std::_Exit(1);
  }
  // std::terminate for another cause: the usual abort (and its signal report).
  std::abort();
}

}  // namespace

void CrashReporter::Install(int argc, char** argv) {
  State& s = TheState();
  s.application.started = std::chrono::steady_clock::now();
  s.executable = ExecutablePath(argc > 0 ? argv[0] : nullptr);
  s.application.title = forms::TApplication::TitleFromExecutable(s.executable);
  s.application.version = QUORVEL_VERSION;
  s.application.command_line = crash::JoinCommandLine(argc, argv);
  s.log_path = crash::CrashLog::PathForExecutable(s.executable);
  s.restart = std::make_unique<crash::RestartPlan>(s.executable, argc, argv);
  sys::SetThreadFailureHandler(&CrashReporter::Report);
  s.previous_terminate = std::set_terminate(OnTerminate);
  crash::FatalSignals::Install(CurrentLogPath(), s.application.title + " " + s.application.version);
}

void CrashReporter::Report(std::exception_ptr failure) noexcept {
  if (!failure) return;
  try {
    if (crash::DescribeFailure(failure).is_abort) return;
    const bool gui_thread = OnGuiThread();
    auto report = std::make_shared<crash::Report>(failure, TheState().application, gui_thread);
    if (gui_thread) {
      auto job = std::make_shared<Job>();
      job->report = std::move(report);
      RunOnGuiThread(job);
      return;
    }
    if (GuiAvailable()) {
      HandOver(report);
      return;
    }
    ReportWithoutDialog(*report);
  } catch (...) {
    std::fputs("An error could not be reported (out of memory?)\n", stderr);
  }
}

void CrashReporter::Remove() {
  sys::SetThreadFailureHandler({});
  State& s = TheState();
  if (s.previous_terminate != nullptr) std::set_terminate(s.previous_terminate);
  crash::FatalSignals::Remove();
  s.restart.reset();
  s.before_restart = nullptr;
}

void CrashReporter::SetBeforeRestart(std::function<void()> hook) { TheState().before_restart = std::move(hook); }

int CrashReporter::ReportCount() { return TheState().count.load(); }

std::string CrashReporter::LogPath() { return CurrentLogPath(); }

void CrashReporter::SetLogPathForTesting(std::string path) {
  TheState().log_path_for_testing = std::move(path);
  crash::FatalSignals::Remove();
  if (!TheState().executable.empty()) {
    crash::FatalSignals::Install(CurrentLogPath(), TheState().application.title);
  }
}

void CrashReporter::SetOnDialogShownForTesting(std::function<void(crash::ReportDialog&)> hook) {
  TheState().on_dialog_shown = std::move(hook);
}

}  // namespace quorvel::app
