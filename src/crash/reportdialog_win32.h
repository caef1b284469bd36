#pragma once
// The report dialog on Win32, the same dialog as the Qt one: the compact view
// shows the header (what happens next) and the exception's message with OK,
// Details, the copy box (not ticked at opening) and, from the fourth report
// of a run on, Restart; Details switches to the detailed view, a comctl32
// tab control with general information, call stack, modules and processor
// state (the first selected), and back, any number of times. OK is the
// default: Enter and Escape both act as OK, wherever the focus is; the close
// box does too.
//
// A form of the form layer shown with ShowModal (the other windows are
// disabled: a click on one beeps; they keep painting and their timers keep
// firing). The buttons and the copy box are the form layer's; the message,
// the tab control and the read-only text boxes of the tabs are native
// windows of the form. It only shows and collects the choices; the reporter
// does the rest after ShowModal returns. The call stack is symbolised the
// first time the detailed view opens.

#include <windows.h>

#include <array>
#include <string>

#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tform.h"

namespace quorvel::crash {

class Report;

class ReportDialog final : public forms::TForm {
public:
  // program_ends: the program ends after this report (a failed start-up),
  // and the header says so.
  ReportDialog(Report& report, const std::string& title, bool offer_restart, bool program_ends);
  ~ReportDialog() override;

  bool CopyChecked() const { return CopyBox->Checked(); }
  bool RestartPressed() const { return restart_pressed_; }
  bool DetailsShown() const { return details_shown_; }

  // What the native windows show, for tests.
  std::string MessageText() const;
  bool TabsVisible() const;
  int TabCount() const;
  int CurrentTab() const;
  std::string TabCaption(int index) const;
  std::string TabText(int index) const;
  HWND TabsHandle() const { return tabs_; }
  HWND TabBoxHandle(int index) const { return boxes_.at(static_cast<std::size_t>(index)); }

  forms::TButton* OkButton = nullptr;
  forms::TButton* DetailsButton = nullptr;
  forms::TButton* RestartButton = nullptr;
  forms::TCheckBox* CopyBox = nullptr;

  void OkClick(forms::TObject* sender);
  void DetailsClick(forms::TObject* sender);
  void RestartClick(forms::TObject* sender);

private:
  static constexpr int kTabCount = 4;

  void ApplyView();
  void ShowTab(int index);
  bool PreviewKey(const MSG& message);
  bool Notify(const NMHDR& header, LRESULT& result);

  Report& report_;
  HWND message_ = nullptr;
  HWND tabs_ = nullptr;
  std::array<HWND, kTabCount> boxes_{};
  bool call_stack_filled_ = false;
  bool details_shown_ = false;
  bool restart_pressed_ = false;
};

}  // namespace quorvel::crash
