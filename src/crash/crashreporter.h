#pragma once
// The crash reporter: installed before the first window exists, removed after
// the last one is gone. Every exception that escapes an event handler (the
// form layer's Dispatch hands it over through Application->OnException), the
// main block or a program thread (sys::RunGuarded) is handed to Report.
//
// A report: the count goes up by one, the error sound, the report dialog
// (compact view with the message; Details for the detailed view; from the
// fourth report of the run on a Restart button), then the report is added to
// the crash log next to the executable, put on the clipboard when the copy
// box was ticked, and the program goes on; or, after Restart, a new instance
// is started and this process ends with exit code 1.
//
// One report at a time in the whole process, each shown on the GUI thread
// (ReportQueue); what a report does is ReportAction's. Where there is no
// GUI to show a dialog (before the application object exists, or the GUI
// thread does not take the hand-over within kHandOverTimeout), the report
// goes to the crash log and stderr only.
// EAbort is never reported. An exception that reaches std::terminate (the
// top of the main block, or of a thread not run through sys::RunGuarded) is
// reported, then the process ends with exit code 1.
//
// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are no exceptions:
// a short report is appended to the crash log with async-signal-safe calls
// only, and the process dies of the signal as it would have. On Windows the
// unhandled exception filter adds it to the log with system calls alone and
// hands the crash on to Windows Error Reporting (fatalsignal.h).
//
// Does not: send reports anywhere, filter or suppress repeated reports.

#include <chrono>
#include <exception>
#include <functional>
#include <string>

#include "crash/reportaction.h"

namespace quorvel::crash {

class ReportDialog;

class CrashReporter final {
public:
  // How long a thread other than the GUI thread waits for the GUI thread to
  // take its report before it logs the report without a dialog.
  static constexpr std::chrono::seconds kHandOverTimeout{5};
  // The fourth report of a run and every later one offer Restart.
  static constexpr int kFirstReportWithRestart = ReportAction::kFirstReportWithRestart;

  // Keeps what a report and a restart need: a copy of the command line, the
  // executable's path, a descriptor of the working directory, the start
  // time; hands thread failures and std::terminate to Report; installs the
  // fatal signal path.
  // Call first thing in main(), before the application object exists.
  static void Install(int argc, char** argv);
  // Reports one escaped exception. On the GUI thread it returns when the
  // report is done, or at once when it was queued behind the report in
  // progress; on another thread when the GUI thread has finished it.
  static void Report(std::exception_ptr failure) noexcept;
  // The same for a failure after which the program ends (start-up's window
  // creation, the main block): the dialog says the program ends.
  static void ReportEnding(std::exception_ptr failure) noexcept;
  // Undoes Install: thread failures and fatal signals are no longer reported.
  static void Remove();

  // Run just before a restart starts the new instance (start-up closes the
  // serial port here, so the new instance can open it).
  static void SetBeforeRestart(std::function<void()> hook);

  // The program's account of its state for the general section of every
  // report shown ("Name: value" lines), called on the GUI thread; start-up
  // hands in the windows' (the crash reporter knows nothing of them).
  static void SetProgramState(std::function<std::string()> provider);

  // The program runs, its main window on screen: a restart's new instance
  // tells the old one, which then ends (start-up hands this to the
  // application's OnStarted).
  static void ProgramStarted();

  // Reports made in this run.
  static int ReportCount();
  // The crash log's path: the executable's with the extension ".elf".
  static std::string LogPath();

  // Tests: another crash log path (empty: the one next to the executable),
  // and a hook run once each report dialog is on screen.
  static void SetLogPathForTesting(std::string path);
  static void SetOnDialogShownForTesting(std::function<void(ReportDialog&)> hook);
};

}  // namespace quorvel::crash
