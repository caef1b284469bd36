/*
 * Builds the crash report form from native controls and form-layer buttons, and switches it
 * between a small and a large layout. The constructor creates the controls once, fills three of
 * the four tab boxes and hooks keys and notifications; the hooks lead back into PreviewKey and
 * Notify until the destructor takes them off. ApplyView derives the whole layout from
 * details_shown_, so a change of that flag must be followed by a call to it. The choices stay in
 * the object for the caller to read after the form closes.
 */
#include "crash/reportdialog_win32.h"

#include <commctrl.h>

#include <algorithm>

#include "crash/core/report.h"
#include "forms/win32/gdicache.h"
#include "forms/win32/native.h"
#include "forms/win32/wintext.h"

namespace quorvel::crash {
namespace {

namespace win32 = forms::win32;

// Client sizes and positions in 96-dpi pixels (the Qt dialog's).
constexpr int kCompactWidth = 560;
constexpr int kCompactHeight = 128;
constexpr int kDetailedWidth = 680;
constexpr int kDetailedHeight = 480;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 25;
constexpr int kMessageHeight = 72;

// The order fixes the box indexes: the constructor fills 0, 2 and 3, and DetailsClick fills 1. The
// class's kTabCount must match the number of entries, as the constructor's loop indexes by it.
constexpr const char* kTabCaptions[] = {"&General", "Call &stack", "&Modules", "&Processor"};
constexpr int kCallStackTab = 1;

// Text for a native control: UTF-16 with Windows line ends.
std::wstring ForControl(const std::string& text) {
  std::wstring wide = win32::Widen(text);
  std::wstring out;
  out.reserve(wide.size() + wide.size() / 16);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // A line feed that already follows a carriage return is left alone, so "a\nb\r\nc" becomes
    // "a\r\nb\r\nc".
    if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) out += L'\r';
    out += wide[i];
  }
  return out;
}

// Reverses ForControl by dropping every carriage return, so text reads back with plain line feeds.
std::string FromControl(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  // One extra character for the terminator GetWindowTextW writes; the resize below cuts it off
  // again.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  std::wstring plain;
  plain.reserve(text.size());
  for (wchar_t c : text) {
    if (c != L'\r') plain += c;
  }
  return win32::Narrow(plain);
}

// The child starts with no size, and hidden unless `style` has WS_VISIBLE: ApplyView places it,
// and ApplyView or ShowTab shows the hidden ones. Returns null when the window cannot be made. The
// control does not own `font`, which must outlive it.
HWND MakeChild(HWND parent, const wchar_t* cls, DWORD style, DWORD ex_style, HFONT font) {
  HWND hwnd = CreateWindowExW(ex_style, cls, L"", WS_CHILD | style, 0, 0, 0, 0, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd != nullptr) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return hwnd;
}

// Takes 96-dpi pixels relative to the parent's client area. Values already in device pixels must
// not come through here, or they are scaled twice.
void Place(HWND hwnd, int left, int top, int width, int height) {
  SetWindowPos(hwnd, nullptr, win32::Scale(left), win32::Scale(top), win32::Scale(width), win32::Scale(height),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

ReportDialog::ReportDialog(Report& report, const std::string& title, bool offer_restart, bool program_ends)
    : forms::TForm(nullptr), report_(report) {
  // Registers the tab control's class; creating a WC_TABCONTROLW window depends on it.
  INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
  SetBorderStyle(forms::bsDialog);
  SetCaption(title + " - error");

  HWND form = win32::FormHandle(this);
  HFONT font = win32::FontFor(L"MS Sans Serif", 11, false);
  HFONT fixed = win32::FontFor(L"Courier New", 13, false);

  // SS_NOPREFIX keeps an '&' in the exception's message from becoming an underline, and
  // SS_EDITCONTROL wraps the text as an edit control does.
  message_ = MakeChild(form, L"STATIC", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, 0, font);
  const std::string header =
      program_ends ? "An error has occurred. The program ends." : "An error has occurred. The program goes on.";
  SetWindowTextW(message_, ForControl(header + "\n\n" + report.Failure().message).c_str());

  // The tab control holds the tabs' text boxes as its own children, so
  // they paint above it.
  tabs_ = MakeChild(form, WC_TABCONTROLW, WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP, 0, font);
  for (int i = 0; i < kTabCount; ++i) {
    std::wstring caption = win32::Widen(kTabCaptions[i]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    boxes_[static_cast<std::size_t>(i)] =
        MakeChild(tabs_, L"EDIT",
                  WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                  WS_EX_CLIENTEDGE, fixed);
  }
  SetWindowTextW(boxes_[0], ForControl(report.General()).c_str());
  SetWindowTextW(boxes_[2], ForControl(report.Modules()).c_str());
  SetWindowTextW(boxes_[3], ForControl(report.Processor()).c_str());
  ShowTab(0);

  CopyBox = new forms::TCheckBox(this);
  CopyBox->SetCaption("&Copy the report to the clipboard");
  CopyBox->SetChecked(false);

  RestartButton = new forms::TButton(this);
  RestartButton->SetCaption("&Restart");
  RestartButton->OnClick = forms::Bind(this, &ReportDialog::RestartClick);
  RestartButton->SetVisible(offer_restart);

  // Gets its caption from ApplyView, since it changes with the view.
  DetailsButton = new forms::TButton(this);
  DetailsButton->OnClick = forms::Bind(this, &ReportDialog::DetailsClick);

  OkButton = new forms::TButton(this);
  OkButton->SetCaption("OK");
  OkButton->OnClick = forms::Bind(this, &ReportDialog::OkClick);

  SetTabOrder({OkButton, DetailsButton, RestartButton, CopyBox});
  SetActiveControl(OkButton);
  win32::SetKeyPreview(this, [this](const MSG& message) { return PreviewKey(message); });
  win32::SetNotifyHandler(this, [this](const NMHDR& note, LRESULT& result) { return Notify(note, result); });
  ApplyView();
}

ReportDialog::~ReportDialog() {
  // Both hooks hold a bare `this`, so they must not outlive the dialog.
  win32::SetKeyPreview(this, {});
  win32::SetNotifyHandler(this, {});
}

// TCM_SETCURSEL sends no TCN_SELCHANGE, so the boxes are switched here for calls from code and for
// the user's clicks alike.
void ReportDialog::ShowTab(int index) {
  SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  for (int i = 0; i < kTabCount; ++i) ShowWindow(boxes_[static_cast<std::size_t>(i)], i == index ? SW_SHOW : SW_HIDE);
}

void ReportDialog::ApplyView() {
  const int width = details_shown_ ? kDetailedWidth : kCompactWidth;
  const int height = details_shown_ ? kDetailedHeight : kCompactHeight;
  Place(message_, kMargin, kMargin, width - 2 * kMargin, kMessageHeight);
  // Compact: 128 - 12 - 25 = 91, just under the message, which ends at 84. Detailed: 443, which
  // leaves the tabs 84 to 431.
  const int buttons_top = height - kMargin - kButtonHeight;
  if (details_shown_) {
    const int tabs_top = kMargin + kMessageHeight;
    Place(tabs_, kMargin, tabs_top, width - 2 * kMargin, buttons_top - kMargin - tabs_top);
    // Needs the tab control in its new size. TCM_ADJUSTRECT with FALSE shrinks its client area to
    // the part below the tabs, in device pixels and in the boxes' own parent coordinates, hence
    // SetWindowPos and not Place.
    RECT inside;
    GetClientRect(tabs_, &inside);
    SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inside));
    for (HWND box : boxes_) {
      SetWindowPos(box, nullptr, inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // Moves the focus out before the tabs are hidden, or it would stay on a window nobody can see.
  if (!details_shown_ && GetFocus() != nullptr && (GetFocus() == tabs_ || IsChild(tabs_, GetFocus()))) {
    OkButton->SetFocus();
  }
  ShowWindow(tabs_, details_shown_ ? SW_SHOW : SW_HIDE);
  // Lays the row out from the right and skips hidden buttons. Compact: OK at 468, Details at 382,
  // Restart at 296, leaving the copy box 278 wide, or 364 without Restart.
  int right = width - kMargin;
  for (forms::TButton* button : {OkButton, DetailsButton, RestartButton}) {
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
  // Growing or shrinking about the window's centre, kept on the work area
  // of its screen.
  HWND window = win32::FormHandle(this);
  // Must be measured before SetClientSize, as the old centre is lost afterwards.
  RECT before;
  GetWindowRect(window, &before);
  const LONG centre_x = (before.left + before.right) / 2;
  const LONG centre_y = (before.top + before.bottom) / 2;
  SetClientSize(width, height);
  RECT after;
  GetWindowRect(window, &after);
  const LONG outer_width = after.right - after.left;
  const LONG outer_height = after.bottom - after.top;
  LONG left = centre_x - outer_width / 2;
  LONG top = centre_y - outer_height / 2;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    const RECT& area = monitor.rcWork;
    // The outer max wins when the window is larger than the work area, keeping its left and top
    // edges on screen. With an area of 0 to 1920 and a width of 690, a left of 1400 becomes 1230;
    // with a width of 2000 it becomes 0.
    left = std::max(area.left, std::min(left, area.right - outer_width));
    top = std::max(area.top, std::min(top, area.bottom - outer_height));
  }
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Alt+Enter arrives as WM_SYSKEYDOWN and so passes through.
bool ReportDialog::PreviewKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.wParam != VK_RETURN && message.wParam != VK_ESCAPE) return false;
  OkButton->Click();
  return true;
}

bool ReportDialog::Notify(const NMHDR& header, LRESULT& result) {
  if (header.hwndFrom != tabs_ || header.code != static_cast<UINT>(TCN_SELCHANGE)) return false;
  // TCN_SELCHANGE comes after the selection has moved, so this reads the new tab.
  ShowTab(static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
  result = 0;
  return true;
}

void ReportDialog::OkClick(forms::TObject*) { Close(); }

void ReportDialog::DetailsClick(forms::TObject*) {
  details_shown_ = !details_shown_;
  // Filled once, before the tabs appear; later openings reuse the text. The Report must therefore
  // live as long as the dialog.
  if (details_shown_ && !call_stack_filled_) {
    call_stack_filled_ = true;
    SetWindowTextW(boxes_[kCallStackTab], ForControl(report_.CallStack()).c_str());
  }
  ApplyView();
}

void ReportDialog::RestartClick(forms::TObject*) {
  // Stays false when the form closes any other way.
  restart_pressed_ = true;
  Close();
}

std::string ReportDialog::MessageText() const { return FromControl(message_); }

// IsWindowVisible also looks at the parents, so this is false while the form itself is hidden,
// whatever DetailsShown says.
bool ReportDialog::TabsVisible() const { return IsWindowVisible(tabs_) != FALSE; }

int ReportDialog::TabCount() const { return static_cast<int>(SendMessageW(tabs_, TCM_GETITEMCOUNT, 0, 0)); }

int ReportDialog::CurrentTab() const { return static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)); }

// Keeps the mnemonic mark ("&General"), cuts at 63 characters and gives "" for an index with no
// tab.
std::string ReportDialog::TabCaption(int index) const {
  wchar_t text[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = static_cast<int>(std::size(text));
  if (!SendMessageW(tabs_, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) return {};
  return win32::Narrow(text);
}

// An index out of range throws std::out_of_range, a negative one too, as it turns into a huge
// size_t.
std::string ReportDialog::TabText(int index) const { return FromControl(boxes_.at(static_cast<std::size_t>(index))); }

}  // namespace quorvel::crash
