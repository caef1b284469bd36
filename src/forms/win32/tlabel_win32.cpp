#include "forms/tlabel.h"

#include "forms/accessiblename.h"
#include "forms/win32/impl.h"
#include "forms/win32/wintext.h"

#include <string>

namespace quorvel::forms {
namespace win32 {
namespace {

// A text label of fixed size: one line, or wrapped at word boundaries. It
// takes no focus and lets clicks through to what lies beneath.
class LabelControl final : public NativeControl {
public:
  LabelControl() = default;

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool wrap);

protected:
  void CreateWindows(HWND parent) override;

private:
  std::wstring caption_;
  bool word_wrap_ = false;
};

void LabelControl::CreateWindows(HWND parent) {
  // SS_NOPREFIX: a label takes no mnemonic, so an '&' shows as itself.
  CreateMain(parent, L"STATIC", (word_wrap_ ? SS_LEFT : SS_LEFTNOWORDWRAP) | SS_NOPREFIX, 0, caption_.c_str());
}

void LabelControl::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  if (Created()) SetWindowTextW(Handle(), caption.c_str());
}

void LabelControl::SetWordWrap(bool wrap) {
  if (wrap == word_wrap_) return;
  word_wrap_ = wrap;
  if (!Created()) return;
  LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK);
  style |= wrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
  SetWindowLongPtrW(Handle(), GWL_STYLE, style);
  InvalidateRect(Handle(), nullptr, TRUE);
}

}  // namespace
}  // namespace win32

TLabel::TLabel(TForm* form) : TControl(form) {
  impl_ = win32::MakeImpl(form, std::make_unique<win32::LabelControl>());
}

std::string TLabel::Caption() const { return win32::Narrow(win32::NativeOf<win32::LabelControl>(*this).Caption()); }

void TLabel::SetCaption(const std::string& caption) {
  auto& label = win32::NativeOf<win32::LabelControl>(*this);
  label.SetCaption(win32::Widen(caption));
  CaptionChanged();
  // A label with no window yet is on no screen: there is nothing to tell.
  if (alert_ && label.Created() && AnnouncedCaption(caption)) win32::AnnounceAlert(label.Handle());
}

bool TLabel::WordWrap() const { return win32::NativeOf<win32::LabelControl>(*this).WordWrap(); }

void TLabel::SetWordWrap(bool wrap) { win32::NativeOf<win32::LabelControl>(*this).SetWordWrap(wrap); }

void TLabel::SetAlert(bool alert) {
  alert_ = alert;
  win32::NativeOf<win32::LabelControl>(*this).SetAccessibleRole(alert ? win32::AccessibleRole::kAlert
                                                                         : win32::AccessibleRole::kStandard);
}

}  // namespace quorvel::forms
