#include "crash/reportaction.h"

#include <cstdio>
#include <memory>

#include "crash/core/process.h"
#include "crash/core/report.h"
#include "crash/core/restart.h"
#include "crash/log/crashlog.h"
#include "crash/reportdialog.h"
#include "forms/guithread.h"
#include "forms/tapplication.h"
#include "forms/tclipboard.h"

namespace quorvel::crash {
namespace {

constexpr char kNotCopiedNote[] = "\nThe report could not be copied to the clipboard (another program held it).\n";

}  // namespace

void ReportAction::ShowAndLog(Report& report) {
  const int number = ++count_;
  forms::Application->Beep(forms::TApplication::TSound::Error);
  report.StartCallStack();
  bool copy = false;
  bool restart = false;
  std::string text;
  {
    ReportDialog dialog(report, settings_.title, number >= kFirstReportWithRestart, report.ProgramEnds());
    // The hook runs from inside the modal loop, once the dialog is on screen,
    // and not at all when the dialog is gone by then.
    const auto alive = std::make_shared<bool>(true);
    if (on_dialog_shown_) {
      forms::Queue([&dialog, alive, hook = on_dialog_shown_] {
        if (*alive && dialog.Visible()) hook(dialog);
      });
    }
    dialog.ShowModal();
    *alive = false;
    copy = dialog.CopyChecked();
    restart = dialog.RestartPressed();
    // Copied and logged before the window goes, so the log holds the report
    // once it has. A copy that could not be made (another program held the
    // clipboard) is said in the logged report, where the technician who
    // looks for the copy finds it.
    text = report.Text();
    const bool copied = !copy || forms::Clipboard()->SetAsText(text);
    WriteToLog(report, copied ? text : text + kNotCopiedNote);
  }
  // On X11 the new instance takes the copy over: the old one's clipboard ends
  // with it.
  if (restart) Restart(copy ? text : std::string());
}

void ReportAction::LogWithoutDialog(Report& report) {
  ++count_;
  std::fprintf(stderr, "%s: %s\n", report.Failure().class_name.c_str(), report.Failure().message.c_str());
  WriteToLog(report, report.Text());
}

void ReportAction::WriteToLog(const Report& report, const std::string& text) {
  const std::string path = settings_.log_path ? settings_.log_path() : std::string();
  if (path.empty() || !CrashLog(path).Append(text)) {
    std::fprintf(stderr, "%s: the crash log %s could not be written\n", report.Failure().class_name.c_str(),
                 path.c_str());
  }
}

void ReportAction::Restart(const std::string& clipboard) {
  if (settings_.before_restart) {
    try {
      settings_.before_restart();
    } catch (...) {
      // The restart goes on: the new instance matters more than the port.
    }
  }
  if (settings_.restart == nullptr || settings_.restart->Spawn(clipboard) < 0) {
    // No new instance: this one goes on rather than leave the technician
    // with none.
    std::fprintf(stderr, "The program could not be restarted: %s\n", platform::LastErrorText().c_str());
    return;
  }
  platform::EndProcess(1);
}

}  // namespace quorvel::crash
