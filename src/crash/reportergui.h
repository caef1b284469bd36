#pragma once
// What the crash reporter needs of the GUI toolkit, and nothing more: the
// report dialog, the clipboard, the error sound, posting work to the GUI
// thread and telling whether this is it. One implementation per toolkit
// (reportergui_qt.cpp), chosen by CMake; the reporter's own files use only
// this interface.

#include <functional>
#include <string>

namespace quorvel::crash {

class Report;
class ReportDialog;

// What the technician chose in the report dialog.
struct ReportChoices final {
  bool copy = false;     // the copy box was ticked
  bool restart = false;  // Restart was pressed
};

class ReporterGui {
public:
  virtual ~ReporterGui() = default;

  // Whether there is a GUI to show a dialog in (the application object
  // exists).
  virtual bool Available() const = 0;
  virtual bool OnGuiThread() const = 0;
  // Runs `task` on the GUI thread from its event loop; false when it cannot
  // be posted.
  virtual bool PostToGuiThread(std::function<void()> task) = 0;
  virtual void Beep() = 0;
  // The toolkit and how it runs, for the report ("Qt 6.4.2, platform
  // plugin xcb").
  virtual std::string Describe() const = 0;
  // Puts plain text on the clipboard. Once the GUI runs, when there is no
  // GUI yet (a new instance taking over the old one's copy at start).
  virtual void SetClipboardText(const std::string& text) = 0;
  // Shows the report dialog modally, on the GUI thread, and returns once it
  // has closed. `program_ends`: the program ends after this report.
  // `on_closed` runs once it has closed, before its window is destroyed (so
  // that what the report leaves behind is there when the window is gone).
  virtual ReportChoices ShowDialog(Report& report, const std::string& title, bool offer_restart, bool program_ends,
                                   const std::function<void()>& on_closed) = 0;
  // Tests: run once each dialog is on screen, from inside its modal loop.
  virtual void SetOnDialogShown(std::function<void(ReportDialog&)> hook) = 0;
};

// The toolkit's implementation, made on first use and never destroyed.
ReporterGui& TheReporterGui();

}  // namespace quorvel::crash
