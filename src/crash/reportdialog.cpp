/*
 * Builds the report window once and then switches it between two layouts of the same controls. The
 * constructor fills every page but the call stack, and ApplyView derives all positions from
 * details_shown_. The click handlers only change flags, close the window or lay it out again; the
 * caller reads the choices after the modal loop ends, so the report must outlive the dialog.
 */
#include "crash/reportdialog.h"

#include "crash/core/report.h"

namespace quorvel::crash {
namespace {

// Positions in 96-dpi pixels.
constexpr int kMargin = 12;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
constexpr int kMessageHeight = 72;

}  // namespace

ReportDialog::ReportDialog(Report& report, const std::string& title, bool offer_restart, bool program_ends)
    : forms::TForm(nullptr), report_(report) {
  SetBorderStyle(forms::bsDialog);
  SetCaption(title + " - error");
  // Where the program ends (its start failed), none of its other windows is
  // on screen: the report is a window of its own, on the task bar and in
  // front, or the program would seem never to have started.
  SetStandalone(program_ends);

  MessageLabel = new forms::TLabel(this);
  MessageLabel->SetWordWrap(true);
  const std::string header =
      program_ends ? "An error has occurred. The program ends." : "An error has occurred. The program goes on.";
  MessageLabel->SetCaption(header + "\n\n" + report.Failure().message);
  // Read after the title as the dialog opens, as a message box's message.
  SetAccessibleDescription(MessageLabel->Caption());

  Pages = new forms::TPageControl(this);
  Pages->AddPage("&General", report.General());
  Pages->AddPage("Call &stack", "");
  Pages->AddPage("&Modules", report.Modules());
  Pages->AddPage("&Processor", report.Processor());
  Pages->SetActivePageIndex(0);
  Pages->SetVisible(false);

  CopyBox = new forms::TCheckBox(this);
  CopyBox->SetCaption("&Copy the report to the clipboard");
  CopyBox->SetChecked(false);

  RestartButton = new forms::TButton(this);
  RestartButton->SetCaption("&Restart");
  RestartButton->OnClick = forms::Bind(this, &ReportDialog::RestartClick);
  // ApplyView skips a hidden button, so this must be settled before the first layout.
  RestartButton->SetVisible(offer_restart);

  DetailsButton = new forms::TButton(this);
  DetailsButton->OnClick = forms::Bind(this, &ReportDialog::DetailsClick);

  OkButton = new forms::TButton(this);
  OkButton->SetCaption("OK");
  OkButton->OnClick = forms::Bind(this, &ReportDialog::OkClick);

  SetTabOrder({OkButton, DetailsButton, RestartButton, CopyBox, Pages});
  SetActiveControl(OkButton);
  KeyPreview = true;
  OnKeyDown = [this](forms::TObject* sender, forms::TKey& key) { FormKeyDown(sender, key); };
  // Comes last because it places every control made above and gives the Details button its first
  // caption.
  ApplyView();
}

void ReportDialog::ApplyView() {
  const int width = details_shown_ ? kDetailedWidth : kCompactWidth;
  const int height = details_shown_ ? kDetailedHeight : kCompactHeight;
  MessageLabel->SetBounds(kMargin, kMargin, width - 2 * kMargin, kMessageHeight);
  const int buttons_top = height - kMargin - kButtonHeight;
  if (details_shown_) {
    const int pages_top = kMargin + kMessageHeight;
    // In the detailed view the buttons start at 480 - 12 - 25 = 443, so the pages begin at 84, are
    // 347 high and end one margin above the buttons.
    Pages->SetBounds(kMargin, pages_top, width - 2 * kMargin, buttons_top - kMargin - pages_top);
  } else if (Pages->Focused()) {
    // The focus does not stay in a hidden control.
    OkButton->SetFocus();
  }
  Pages->SetVisible(details_shown_);
  // Buttons are placed from the right edge inwards. In the compact view OK starts at 468, Details
  // at 382 and Restart at 296; the copy box takes what is left, 278 pixels wide, or 364 without
  // Restart.
  int right = width - kMargin;
  for (forms::TButton* button : {OkButton, DetailsButton, RestartButton}) {
    if (!button->Visible()) continue;
    right -= kButtonWidth;
    button->SetBounds(right, buttons_top, kButtonWidth, kButtonHeight);
    right -= kButtonGap;
  }
  CopyBox->SetBounds(kMargin, buttons_top + 4, right - kMargin, 17);
  DetailsButton->SetCaption(details_shown_ ? "<< &Details" : "&Details >>");
  SetClientSizeKeepingCentre(width, height);
}

void ReportDialog::OkClick(forms::TObject*) { Close(); }

void ReportDialog::DetailsClick(forms::TObject*) {
  details_shown_ = !details_shown_;
  // Fetched at the first opening only, and before ApplyView makes the pages visible.
  if (details_shown_ && !call_stack_filled_) {
    call_stack_filled_ = true;
    Pages->SetPageText(kCallStackPage, report_.CallStack());
  }
  ApplyView();
}

void ReportDialog::RestartClick(forms::TObject*) {
  restart_pressed_ = true;
  Close();
}

void ReportDialog::FormKeyDown(forms::TObject*, forms::TKey& key) {
  if (key != forms::vkReturn && key != forms::vkEscape) return;
  // A key of 0 counts as handled, so Enter on a focused Restart button acts as OK and does not
  // restart.
  key = 0;
  OkButton->Click();
}

}  // namespace quorvel::crash
