/*
 * Holds the form logic that needs no native calls: frame metrics, the control list, key preview,
 * mnemonic searches and the modal loop. Controls enter and leave the list through AddControl and
 * RemoveControl, and both searches walk it in order, so the first match wins. ShowModal pairs the
 * application's and the native modal state around a message loop that runs until the form is
 * hidden or destroyed.
 */
#include "forms/tform.h"

#include "forms/tapplication.h"
#include "forms/tcontrol.h"
#include "forms/tpagecontrol.h"
#include "sys/exception.h"

#include <algorithm>

namespace quorvel::forms {

TMargins ClassicMargins(TFormBorderStyle style) {
  switch (style) {
    case bsSizeable:
      // The caption counts only at the top: 4 + 19 = 23 pixels there, 4 on the other edges.
      return {kSizeableFrame, kSizeableFrame + kCaptionHeight, kSizeableFrame, kSizeableFrame};
    case bsDialog:
      return {kDialogFrame, kDialogFrame + kCaptionHeight, kDialogFrame, kDialogFrame};
    case bsNone:
      break;
  }
  return {};
}

void TForm::SetAccessibleDescription(const std::string& description) {
  accessible_description_ = description;
  ApplyAccessibleDescription();
}

void TForm::AddControl(TControl* control) { controls_.push_back(control); }

void TForm::RemoveControl(TControl* control) { std::erase(controls_, control); }

TControl* TForm::MnemonicTarget(const TMnemonicKey& key, bool edit_box_focused) const {
  for (TControl* control : controls_) {
    if (!control->Visible() || !control->Enabled()) continue;
    const char mnemonic = MnemonicOf(control->MnemonicCaption());
    if (MnemonicMatches(key, mnemonic, bare_mnemonics_, edit_box_focused)) return control;
  }
  return nullptr;
}

TForm::TTabMnemonic TForm::TabMnemonicTarget(const TMnemonicKey& key, bool edit_box_focused) const {
  for (TControl* control : controls_) {
    auto* pages = dynamic_cast<TPageControl*>(control);
    // The cast gives null for other kinds of control, which are skipped here.
    if (pages == nullptr || !pages->Visible() || !pages->Enabled()) continue;
    for (int i = 0; i < pages->PageCount(); ++i) {
      if (MnemonicMatches(key, MnemonicOf(pages->PageCaption(i)), bare_mnemonics_, edit_box_focused)) {
        return {.pages = pages, .index = i};
      }
    }
  }
  return {};
}

void TForm::TTabMnemonic::Select() const {
  if (pages == nullptr) return;
  pages->SetActivePageIndex(index);
  pages->SetFocus();
}

bool TForm::PreviewKey(TKey key) {
  if (!KeyPreview || !OnKeyDown || key == 0) return false;
  // Through Dispatch, so an exception of the handler goes where every
  // handler's goes.
  Dispatch([this, &key](TObject* sender) { OnKeyDown(sender, key); }, this);
  // The lambda holds key by reference, so a 0 written by the handler shows up here.
  return key == 0;
}

int TForm::ShowModal() {
  if (Visible()) throw sys::Exception("Cannot make a visible window modal");
  if (Application == nullptr) throw sys::Exception("A modal showing needs the application");
  // This copy keeps the flag readable after a handler destroys the form; the loop tests it before
  // it calls Visible() on the form.
  const std::shared_ptr<bool> alive = alive_;
  modal_ = true;
  Application->EnterModal(this);
  BeginNativeModal();
  Show();
  // One loop of the application's message processing: a quit request noted
  // meanwhile does not end the showing.
  while (*alive && Visible()) Application->ProcessOneBatch(true);
  // No member may be touched from here on when the form is gone.
  if (!*alive) return mrCancel;  // destroyed while shown: its destructor left the showing
  modal_ = false;
  Application->LeaveModal(this);
  EndNativeModal();
  return mrCancel;
}

}  // namespace quorvel::forms
