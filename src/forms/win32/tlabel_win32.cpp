#include "forms/tlabel.h"

#include "forms/win32/impl.h"
#include "forms/win32/labelcontrol.h"
#include "forms/win32/wintext.h"

namespace quorvel::forms {

TLabel::TLabel(TForm* form) : TControl(form) {
  impl_ = win32::MakeImpl(form, std::make_unique<win32::LabelControl>(win32::FormHandle(form)));
}

std::string TLabel::Caption() const { return win32::Narrow(win32::NativeOf<win32::LabelControl>(*this).Caption()); }

void TLabel::SetCaption(const std::string& caption) {
  win32::NativeOf<win32::LabelControl>(*this).SetCaption(win32::Widen(caption));
}

bool TLabel::WordWrap() const { return win32::NativeOf<win32::LabelControl>(*this).WordWrap(); }

void TLabel::SetWordWrap(bool wrap) { win32::NativeOf<win32::LabelControl>(*this).SetWordWrap(wrap); }

}  // namespace quorvel::forms
