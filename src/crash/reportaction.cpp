#include "crash/reportaction.h"

#include <cstdio>
#include <memory>

#include "crash/core/process.h"
#include "crash/core/report.h"
#include "crash/core/restart.h"
#include "crash/log/crashlog.h"
#include "crash/log/logplace.h"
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
  if (settings_.program_state) {
    try {
      report.SetProgramState(settings_.program_state());
    } catch (...) {
      report.SetProgramState("Program state: could not be read\n");
    }
  }
  // The dialog's general section says where the report goes.
  PlanLog(report);
  forms::Application->Beep(forms::TApplication::TSound::Error);
  report.StartCallStack();
  bool copy = false;
  bool restart = false;
  std::string copied;  // what went to the clipboard (or was to)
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
    // Copied before it is logged: a copy that could not be made (another
    // program held the clipboard) is said in the logged report, where the
    // technician who looks for the copy finds it.
    bool copy_failed = false;
    if (copy) {
      copied = report.Text();
      copy_failed = !forms::Clipboard()->SetAsText(copied);
    }
    // Logged before the window goes, so the log holds the report once it has.
    const std::string text = TextAndLog(report, copy_failed ? kNotCopiedNote : "");
    if (copy && !copy_failed && text != copied) {
      // Not logged after all: the copy says so too.
      copied = text;
      if (!forms::Clipboard()->SetAsText(copied)) {
        std::fprintf(stderr, "%s: the report could not be put on the clipboard\n",
                     report.Failure().class_name.c_str());
      }
    }
    if (!copy) copied.clear();
  }
  // On X11 the new instance takes the copy over: the old one's clipboard ends
  // with it.
  if (restart) Restart(copied);
}

void ReportAction::LogWithoutDialog(Report& report) {
  ++count_;
  // The windows' state belongs to the GUI thread, which is not this one.
  if (settings_.program_state) report.SetProgramState("Program state: not read (reported off the GUI thread)\n");
  std::fprintf(stderr, "%s: %s\n", report.Failure().class_name.c_str(), report.Failure().message.c_str());
  TextAndLog(report);
}

void ReportAction::PlanLog(Report& report) const {
  const std::string beside = settings_.log_path ? settings_.log_path() : std::string();
  const LogPlace place = ChooseLogPlace(beside);
  report.SetLogLine(place.path.empty()
                        ? "Crash log: not logged in " + beside + ": " + place.note
                        : "Crash log: " + place.path + (place.note.empty() ? "" : " (" + place.note + ")"));
}

std::string ReportAction::TextAndLog(Report& report, std::string_view note) {
  const std::string beside = settings_.log_path ? settings_.log_path() : std::string();
  const LogPlace place = ChooseLogPlace(beside);
  CrashLog::Outcome outcome = CrashLog::Outcome::kFailed;
  if (!place.path.empty()) {
    report.SetLogLine("Crash log: " + place.path + (place.note.empty() ? "" : " (" + place.note + ")"));
    std::string text = report.Text();
    outcome = CrashLog(place.path).Add(text + std::string(note));
    if (outcome == CrashLog::Outcome::kWritten) return text;
  }
  const std::string path = place.path.empty() ? beside : place.path;
  const std::string why = place.path.empty() ? place.note
                          : outcome == CrashLog::Outcome::kLockBusy
                              ? "another program held the log for more than a second"
                              : WhyNotWritten(place.path);
  report.SetLogLine("Crash log: not logged in " + path + ": " + why);
  std::fprintf(stderr, "%s: the crash log %s could not be written: %s\n", report.Failure().class_name.c_str(),
               path.c_str(), why.c_str());
  return report.Text();
}

void ReportAction::Restart(const std::string& clipboard) {
  if (settings_.before_restart) {
    try {
      settings_.before_restart();
    } catch (...) {
      // The restart goes on: the new instance matters more than the port.
    }
  }
  std::string why;
  if (settings_.restart == nullptr || settings_.restart->Spawn(clipboard, &why) < 0) {
    // No new instance that runs: this one goes on (with the copy on the
    // clipboard) rather than leave the technician with none.
    if (why.empty()) why = platform::LastErrorText();
    std::fprintf(stderr, "The program could not be restarted: %s\n", why.c_str());
    return;
  }
  platform::EndProcess(1);
}

}  // namespace quorvel::crash
