/*
 * Catches failures from threads, std::terminate and fatal signals and reports them. Install fills
 * one process-wide State and sets the three hooks. Exceptions go through Submit, which builds a
 * Report and puts it on the queue; the queue calls back into the ReportAction, which shows and
 * logs it or only logs it. Fatal signals go past the queue, with a log path and program line fixed
 * beforehand. Remove takes the hooks off again, but the State stays.
 */
#include "crash/crashreporter.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "crash/core/fatalsignal.h"
#include "crash/core/process.h"
#include "crash/core/report.h"
#include "crash/core/restart.h"
#include "crash/log/crashlog.h"
#include "crash/log/logplace.h"
#include "crash/reportqueue.h"
#include "forms/guithread.h"
#include "forms/tclipboard.h"
#include "forms/title.h"
#include "sys/threadfailure.h"

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

namespace quorvel::crash {
namespace {

std::string ExecutablePath(const char* argv0) {
  std::string path = platform::ExecutablePath();
  if (!path.empty()) return path;
  return argv0 != nullptr ? argv0 : "quorvel";
}

// The queue's callbacks hold this, so a State must stay where it was built. action is declared
// before queue and so exists before the queue does.
struct State {
  State()
      : queue(CrashReporter::kHandOverTimeout,
              [this](Report& report) { action.ShowAndLog(report); },
              [this](Report& report) { action.LogWithoutDialog(report); }) {}

  ApplicationFacts application;
  std::string executable;
  std::string log_path;
  std::string log_path_for_testing;
  std::unique_ptr<RestartPlan> restart;
  ReportAction action;
  ReportQueue queue;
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

// The fatal path's one line naming the program.
std::string FatalApplicationLine() {
  const State& s = TheState();
  return s.application.title + " " + s.application.version;
}

[[noreturn]] void OnTerminate() {
  // An exception that reached the top of the main block, or of a thread not
  // run by RunGuarded: reported like any other, then the process ends with
  // exit code 1, as after a failed start-up.
  if (const std::exception_ptr failure = std::current_exception()) {
    CrashReporter::ReportEnding(failure);
    // _Exit runs no atexit handlers or static destructors, which could pull objects from under
    // threads still running.
    std::_Exit(1);
  }
  // std::terminate for another cause: the usual abort (and its signal report).
  std::abort();
}

}  // namespace

// The order matters: title and log path derive from executable, and the State is filled before the
// hooks at the end are set, as a failure may use it from then on.
void CrashReporter::Install(int argc, char** argv) {
  State& s = TheState();
  s.application.started = std::chrono::steady_clock::now();
  s.executable = ExecutablePath(argc > 0 ? argv[0] : nullptr);
  s.application.title = forms::TitleFromExecutable(s.executable);
  s.application.version = QUORVEL_VERSION;
  s.application.command_line = platform::CommandLine(argc, argv);
  s.log_path = CrashLog::PathForExecutable(s.executable);
  s.restart = std::make_unique<RestartPlan>(s.executable, argc, argv);
  // A restart's new instance: the old one's copy of its report goes on the
  // clipboard once the GUI runs.
  RestartPlan::TakeReadyHandOver();
  const std::string handed_over = RestartPlan::TakeClipboardHandOver();
  if (!handed_over.empty()) forms::Clipboard()->SetAsText(handed_over);
  ReportAction::Settings& settings = s.action.Current();
  settings.title = s.application.title;
  // The function itself is passed, so a path set later by SetLogPathForTesting takes effect.
  settings.log_path = CurrentLogPath;
  settings.restart = s.restart.get();
  sys::SetThreadFailureHandler(&CrashReporter::Report);
  s.previous_terminate = std::set_terminate(OnTerminate);
  // The fatal path gets finished strings instead, so it must be installed anew when the log path
  // changes.
  FatalSignals::Install(ChooseLogPlace(CurrentLogPath()).path, FatalApplicationLine());
}

namespace {

void Submit(const std::exception_ptr& failure, bool program_ends) noexcept {
  if (!failure) return;
  try {
    if (DescribeFailure(failure).is_abort) return;
    State& s = TheState();
    // A copy, so that setting toolkit leaves the State shared by all threads untouched.
    ApplicationFacts application = s.application;
    application.toolkit = forms::WindowSystemName();
    auto report = std::make_shared<crash::Report>(failure, application, forms::IsGuiThread());
    if (program_ends) report->SetProgramEnds();
    s.queue.Submit(report);
  } catch (...) {
    // An exception leaving this noexcept function would call std::terminate, and OnTerminate would
    // try to report again.
    std::fputs("An error could not be reported (out of memory?)\n", stderr);
  }
}

}  // namespace

void CrashReporter::Report(std::exception_ptr failure) noexcept { Submit(failure, /*program_ends=*/false); }

void CrashReporter::ReportEnding(std::exception_ptr failure) noexcept { Submit(failure, /*program_ends=*/true); }

void CrashReporter::Remove() {
  sys::SetThreadFailureHandler({});
  State& s = TheState();
  // Null when Install has not run; the present handler then stays.
  if (s.previous_terminate != nullptr) std::set_terminate(s.previous_terminate);
  FatalSignals::Remove();
  // The settings hold a plain pointer to the plan the State owns, so it is cleared before the plan
  // is destroyed.
  s.action.Current().restart = nullptr;
  s.action.Current().before_restart = nullptr;
  s.action.Current().program_state = nullptr;
  s.restart.reset();
}

// The hook is kept until replaced or cleared by Remove; what it refers to must live that long.
void CrashReporter::SetBeforeRestart(std::function<void()> hook) {
  TheState().action.Current().before_restart = std::move(hook);
}

void CrashReporter::SetProgramState(std::function<std::string()> provider) {
  TheState().action.Current().program_state = std::move(provider);
}

void CrashReporter::ProgramStarted() { RestartPlan::ReportReady(); }

int CrashReporter::ReportCount() { return TheState().action.Count(); }

std::string CrashReporter::LogPath() { return CurrentLogPath(); }

// An empty path brings back the one derived from the executable. Before Install, executable is
// empty and no signal handling is set up here; Install then picks up the path through
// CurrentLogPath.
void CrashReporter::SetLogPathForTesting(std::string path) {
  TheState().log_path_for_testing = std::move(path);
  FatalSignals::Remove();
  if (!TheState().executable.empty()) {
    FatalSignals::Install(ChooseLogPlace(CurrentLogPath()).path, FatalApplicationLine());
  }
}

void CrashReporter::SetOnDialogShownForTesting(std::function<void(ReportDialog&)> hook) {
  TheState().action.SetOnDialogShown(std::move(hook));
}

}  // namespace quorvel::crash
