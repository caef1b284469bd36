#pragma once
// The report dialog: the compact view shows the header (what happens next)
// and the exception's message with OK, Details, the copy box (not ticked at
// opening) and, from the fourth report of a run on, Restart; Details
// switches to the detailed view, with tabs for general information, call
// stack, modules and processor state (the first selected), and back, any
// number of times, growing and shrinking about its centre. OK is the
// default: Enter and Escape both act as OK, wherever the focus is (the
// form's key preview); the close box does too.
//
// A screen reader hears a dialog (modal while shown) described by the
// header and message it shows, the tabs' text boxes named after their tabs
// (the page control's rule), the buttons and the copy box by their
// captions.
//
// A form of the form layer, written on its public API only, shown with
// ShowModal (the other windows refuse input with a beep, keep painting, and
// their timers keep firing). It only shows and collects the choices; the
// reporter does the rest after ShowModal returns. The call stack is
// symbolised on a worker while the compact view shows; the detailed view
// waits for it the first time.

#include <string>

#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tform.h"
#include "forms/tlabel.h"
#include "forms/tpagecontrol.h"

namespace quorvel::crash {

class Report;

class ReportDialog final : public forms::TForm {
public:
  // Client sizes of the two views, in 96-dpi pixels.
  static constexpr int kCompactWidth = 560;
  static constexpr int kCompactHeight = 128;
  static constexpr int kDetailedWidth = 680;
  static constexpr int kDetailedHeight = 480;
  static constexpr int kCallStackPage = 1;

  // program_ends: the program ends after this report (a failed start-up),
  // and the header says so.
  ReportDialog(Report& report, const std::string& title, bool offer_restart, bool program_ends);

  bool CopyChecked() const { return CopyBox->Checked(); }
  bool RestartPressed() const { return restart_pressed_; }
  bool DetailsShown() const { return details_shown_; }

  forms::TLabel* MessageLabel = nullptr;
  forms::TPageControl* Pages = nullptr;
  forms::TButton* OkButton = nullptr;
  forms::TButton* DetailsButton = nullptr;
  forms::TButton* RestartButton = nullptr;
  forms::TCheckBox* CopyBox = nullptr;

  void OkClick(forms::TObject* sender);
  void DetailsClick(forms::TObject* sender);
  void RestartClick(forms::TObject* sender);
  void FormKeyDown(forms::TObject* sender, forms::TKey& key);

private:
  void ApplyView();

  Report& report_;
  bool call_stack_filled_ = false;
  bool details_shown_ = false;
  bool restart_pressed_ = false;
};

}  // namespace quorvel::crash
