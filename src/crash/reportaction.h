#pragma once
// What one report does when its turn comes (ReportQueue decides when):
// the report count goes up by one, the error sound plays, the report dialog
// shows and waits, the report is put on the clipboard when the copy box was
// ticked and added to the crash log (saying so when the copy could not be
// made), and after Restart a new instance
// starts and this process ends with exit code 1. Without a GUI: the count,
// a line on stderr and the crash log only.
//
// Does not: queue, or hand over between threads. The dialog, the sound and
// the clipboard are the form layer's.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace quorvel::crash {

class Report;
class ReportDialog;
class RestartPlan;

class ReportAction final {
public:
  // The fourth report of a run and every later one offer Restart.
  static constexpr int kFirstReportWithRestart = 4;

  struct Settings final {
    std::string title;                        // the dialog's caption starts with it
    std::function<std::string()> log_path;    // the crash log, as it is now
    const RestartPlan* restart = nullptr;     // none: Restart keeps this instance
    std::function<void()> before_restart;     // run just before the new instance starts
    std::function<std::string()> program_state;  // the program's state, read on the GUI thread
  };

  ReportAction() = default;
  ReportAction(const ReportAction&) = delete;
  ReportAction& operator=(const ReportAction&) = delete;

  // Set at installation, changed by the reporter's setters.
  Settings& Current() { return settings_; }

  // On the GUI thread.
  void ShowAndLog(Report& report);
  // On any thread, without a dialog.
  void LogWithoutDialog(Report& report);

  int Count() const { return count_.load(); }

  // Tests: run once each dialog is on screen, from inside its modal loop.
  void SetOnDialogShown(std::function<void(ReportDialog&)> hook) { on_dialog_shown_ = std::move(hook); }

private:
  // Logs the report (with note at its end) where ChooseLogPlace says;
  // returns its text, which says where it was logged, or that and why it was
  // not.
  std::string TextAndLog(Report& report, std::string_view note = {});
  // The report's line saying where it will be logged, before it is shown.
  void PlanLog(Report& report) const;
  void Restart(const std::string& clipboard);

  Settings settings_;
  std::function<void(ReportDialog&)> on_dialog_shown_;
  std::atomic<int> count_{0};
};

}  // namespace quorvel::crash
