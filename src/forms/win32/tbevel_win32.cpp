#include "forms/tbevel.h"

#include "forms/win32/bevelcontrol.h"
#include "forms/win32/impl.h"

namespace quorvel::forms {

TBevel::TBevel(TForm* form) : TControl(form) {
  impl_ = win32::MakeImpl(form, std::make_unique<win32::BevelControl>(win32::FormHandle(form)));
  // A graphic control: beneath the windowed controls.
  win32::NativeOf<win32::BevelControl>(*this).SendToBack();
}

}  // namespace quorvel::forms
