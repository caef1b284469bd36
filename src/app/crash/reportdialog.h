#pragma once
// The report dialog: the compact view shows the exception's message with OK,
// Details, the copy box (not ticked at opening) and, from the fourth report
// of a run on, Restart; Details switches to the detailed view, with tabs for
// general information, call stack, modules and processor state (the first
// selected), and back, any number of times. OK is the default: Enter and
// Escape both act as OK, wherever the focus is; the close box does too.
//
// A form of the form layer shown with ShowModal (application modal: the
// other windows refuse input, keep painting, and their timers keep firing).
// It only shows and collects the choices; the reporter does the rest after
// ShowModal returns. The call stack is symbolised on a worker while the
// compact view shows; the detailed view waits for it the first time.

#include <QObject>

#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tform.h"

class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace quorvel::app::crash {

class Report;

class ReportDialog final : public forms::TForm {
public:
  ReportDialog(Report& report, const std::string& title, bool offer_restart);

  bool CopyChecked() const { return CopyBox->Checked(); }
  bool RestartPressed() const { return restart_pressed_; }
  bool DetailsShown() const { return details_shown_; }

  forms::TButton* OkButton = nullptr;
  forms::TButton* DetailsButton = nullptr;
  forms::TButton* RestartButton = nullptr;
  forms::TCheckBox* CopyBox = nullptr;
  QLabel* MessageLabel = nullptr;
  QTabWidget* Tabs = nullptr;

  void OkClick(forms::TObject* sender);
  void DetailsClick(forms::TObject* sender);
  void RestartClick(forms::TObject* sender);

private:
  // Enter and Escape anywhere in the dialog press OK.
  class OkKeyFilter final : public QObject {
  public:
    explicit OkKeyFilter(ReportDialog* dialog) : dialog_(dialog) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ReportDialog* dialog_;
  };

  void ApplyView();
  QPlainTextEdit* AddTab(const char* caption, const std::string& text);

  Report& report_;
  QPlainTextEdit* call_stack_box_ = nullptr;
  bool call_stack_filled_ = false;
  bool details_shown_ = false;
  bool restart_pressed_ = false;
  OkKeyFilter ok_key_filter_{this};
};

}  // namespace quorvel::app::crash
