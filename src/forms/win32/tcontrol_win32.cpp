/*
 * Connects a form's controls to their native counterparts. MakeImpl builds the native side and
 * registers it with the form's window, and most TControl methods just forward to it through impl_.
 * The base constructor leaves impl_ unset, so these methods need a derived constructor to have
 * filled it first.
 */
#include "forms/tcontrol.h"

#include "forms/tform.h"
#include "forms/win32/impl.h"
#include "forms/win32/native.h"
#include "forms/win32/wintext.h"

namespace quorvel::forms {

namespace win32 {

std::unique_ptr<TControl::Impl> MakeImpl(TForm* form, std::unique_ptr<NativeControl> native) {
  auto impl = std::make_unique<TControl::Impl>();
  impl->window = WindowOf(form);
  impl->control = std::move(native);
  // The window gets a plain pointer while impl keeps ownership, so ~Impl has to take the control
  // off the window again.
  impl->window->AddControl(impl->control.get());
  return impl;
}

HWND Handle(const TControl* control) {
  return control != nullptr ? control->Native().control->NeedHandle() : nullptr;
}

}  // namespace win32

TControl::Impl::~Impl() {
  if (control != nullptr) control->ClearAnnotations();
  // Runs before the members are destroyed, so the control is still alive while the window drops
  // its pointer.
  if (window != nullptr && control != nullptr) window->RemoveControl(control.get());
}

TControl::TControl(TForm* form) : TObject(form), form_(form) { form_->AddControl(this); }

TControl::~TControl() {
  // The native side goes first, while the control is still on its form's list.
  impl_.reset();
  if (form_ != nullptr) form_->RemoveControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  impl_->control->SetBounds(left, top, width, height);
}
int TControl::Left() const { return impl_->control->Left(); }
int TControl::Top() const { return impl_->control->Top(); }
int TControl::Width() const { return impl_->control->Width(); }
int TControl::Height() const { return impl_->control->Height(); }

void TControl::SetFont(const TFont& font) { impl_->control->SetFont(win32::ToFontSpec(font)); }

bool TControl::Enabled() const { return impl_->control->Enabled(); }
void TControl::SetEnabled(bool enabled) { impl_->control->SetEnabled(enabled); }
bool TControl::Visible() const { return impl_->control->Visible(); }
void TControl::SetVisible(bool visible) { impl_->control->SetVisible(visible); }

// Asks about the control's windows as a whole, since the focus may be on an inner one, such as a
// radio item.
bool TControl::Focused() const { return impl_->control->ContainsWindow(GetFocus()); }

void TControl::SetFocus() {
  // The window has to exist before FocusTarget is asked for it.
  impl_->control->NeedHandle();
  ::SetFocus(impl_->control->FocusTarget());
}

void TControl::ApplyAccessibleText() {
  // Kept by the native side until its window exists.
  impl_->control->SetAccessibleText(win32::Widen(AccessibleName()), win32::Widen(AccessibleDescription()));
}

}  // namespace quorvel::forms
