/*
 * Creates the widgets of both views once and afterwards only moves, shows and hides them.
 * ApplyView lays out the view that details_shown_ selects, first at the end of the constructor and
 * again after each press of Details. The button handlers record a choice or close the form, and
 * the choice stays readable through the accessors afterwards. An event filter on the window and
 * its children turns the confirming keys into an OK click before the focused widget sees them.
 */
#include "app/crash/reportdialog.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>

#include "app/crash/report.h"
#include "forms/qt/native.h"

namespace quorvel::app::crash {
namespace {

// Client sizes and positions in 96-dpi pixels.
constexpr int kCompactWidth = 560;
constexpr int kCompactHeight = 128;
constexpr int kDetailedWidth = 680;
constexpr int kDetailedHeight = 480;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 25;
constexpr int kMessageHeight = 72;

bool IsOkKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

}  // namespace

// Keeps a reference to the report, which must outlive the dialog: DetailsClick still reads the
// call stack from it.
ReportDialog::ReportDialog(Report& report, const std::string& title, bool offer_restart)
    : forms::TForm(nullptr), report_(report) {
  SetBorderStyle(forms::bsDialog);
  SetCaption(title + " - error");

  MessageLabel = new QLabel(forms::qt::Client(this));
  MessageLabel->setWordWrap(true);
  MessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  MessageLabel->setText(QString::fromStdString("An error has occurred. The program goes on.\n\n" +
                                               report.Failure().message));

  Tabs = new QTabWidget(forms::qt::Client(this));
  AddTab("&General", report.General());
  // Empty for now, since getting the call stack can mean waiting; DetailsClick fills the box on
  // first use.
  call_stack_box_ = AddTab("Call &stack", "");
  AddTab("&Modules", report.Modules());
  AddTab("&Processor", report.Processor());
  Tabs->setCurrentIndex(0);
  Tabs->hide();

  CopyBox = new forms::TCheckBox(this);
  CopyBox->SetCaption("&Copy the report to the clipboard");
  CopyBox->SetChecked(false);

  RestartButton = new forms::TButton(this);
  RestartButton->SetCaption("&Restart");
  RestartButton->OnClick = forms::Bind(this, &ReportDialog::RestartClick);
  RestartButton->SetVisible(offer_restart);

  DetailsButton = new forms::TButton(this);
  DetailsButton->OnClick = forms::Bind(this, &ReportDialog::DetailsClick);

  OkButton = new forms::TButton(this);
  OkButton->SetCaption("OK");
  OkButton->OnClick = forms::Bind(this, &ReportDialog::OkClick);

  SetTabOrder({OkButton, DetailsButton, RestartButton, CopyBox});
  QWidget::setTabOrder(forms::qt::Widget(CopyBox), Tabs);
  SetActiveControl(OkButton);
  forms::qt::Window(this)->installEventFilter(&ok_key_filter_);
  // findChildren is recursive, so the tab pages and their inner widgets are covered too, but only
  // those that exist by now: create any new control above this loop.
  for (QWidget* child : forms::qt::Client(this)->findChildren<QWidget*>()) {
    child->installEventFilter(&ok_key_filter_);
  }
  ApplyView();
}

QPlainTextEdit* ReportDialog::AddTab(const char* caption, const std::string& text) {
  auto* box = new QPlainTextEdit(Tabs);
  box->setReadOnly(true);
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  box->setPlainText(QString::fromStdString(text));
  Tabs->addTab(box, QString::fromUtf8(caption));
  return box;
}

void ReportDialog::ApplyView() {
  const int width = details_shown_ ? kDetailedWidth : kCompactWidth;
  const int height = details_shown_ ? kDetailedHeight : kCompactHeight;
  MessageLabel->setGeometry(kMargin, kMargin, width - 2 * kMargin, kMessageHeight);
  const int buttons_top = height - kMargin - kButtonHeight;
  if (details_shown_) {
    const int tabs_top = kMargin + kMessageHeight;
    // The buttons start at 480 - 12 - 25 = 443 and the tabs at 84, which leaves the tabs 443 - 12
    // - 84 = 347 pixels of height.
    Tabs->setGeometry(kMargin, tabs_top, width - 2 * kMargin, buttons_top - kMargin - tabs_top);
  }
  Tabs->setVisible(details_shown_);
  int right = width - kMargin;
  for (forms::TButton* button : {OkButton, DetailsButton, RestartButton}) {
    // A hidden Restart takes no room, so in the compact view the copy box is 364 wide without it
    // and 278 with it.
    if (!button->Visible()) continue;
    right -= kButtonWidth;
    button->SetBounds(right, buttons_top, kButtonWidth, kButtonHeight);
    right -= 6;
  }
  CopyBox->SetBounds(kMargin, buttons_top + 4, right - kMargin, 17);
  DetailsButton->SetCaption(details_shown_ ? "<< &Details" : "&Details >>");
  if (!Visible()) {
    SetClientSize(width, height);
    return;
  }
  // Growing or shrinking about the window's centre, kept on the screen.
  QWidget* window = forms::qt::Window(this);
  // Taken before the resize, which can shift the centre.
  const QPoint centre = window->frameGeometry().center();
  SetClientSize(width, height);
  QRect frame = window->frameGeometry();
  frame.moveCenter(centre);
  if (const QScreen* on = window->screen()) {
    const QRect area = on->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1. The outer max wins when the frame is
    // wider than the area, so the left edge stays on the screen.
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1)));
  }
  window->move(frame.topLeft());
}

void ReportDialog::OkClick(forms::TObject*) { Close(); }

void ReportDialog::DetailsClick(forms::TObject*) {
  details_shown_ = !details_shown_;
  // Filled once and before the view changes, so the tab opens complete and later toggles keep its
  // text and scroll position.
  if (details_shown_ && !call_stack_filled_) {
    call_stack_filled_ = true;
    call_stack_box_->setPlainText(QString::fromStdString(report_.CallStack()));
  }
  ApplyView();
}

void ReportDialog::RestartClick(forms::TObject*) {
  restart_pressed_ = true;
  Close();
}

bool ReportDialog::OkKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (IsOkKey(event)) {
    dialog_->OkButton->Click();
    // Consumed, so a focused Details or Restart button does not act on Enter itself.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quorvel::app::crash
