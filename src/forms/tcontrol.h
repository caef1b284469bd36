#pragma once
// What every control has: it lives in its form's client area (and is owned
// and destroyed by its form), is placed with SetBounds in 96-dpi pixels
// relative to that area, and has a font, an enabled state and a visible
// state. Its native control lives behind Impl, which the backend defines
// (one per kind of control, derived from the port's TControl::Impl).
//
// What a screen reader says for it: its accessible name, and a description
// read after the name. A control without a name of its own has the one the
// toolkit gives it (a button's or check box's caption, a label's text) or,
// when a label names it (TLabel::SetFocusControl), that label's caption.
// Setting them changes nothing on the screen.
//
// Port: every member but Form(), the mnemonic defaults and the accessible
// name and description (shared, tcontrol.cpp); the port's constructor
// registers the control with form->AddControl() and its destructor removes
// it.

#include "forms/geometry.h"
#include "forms/tfont.h"
#include "forms/tobject.h"

#include <memory>
#include <string>

namespace quorvel::forms {

class TForm;
class TLabel;

class TControl : public TObject {
public:
  ~TControl() override;

  TForm* Form() const { return form_; }

  void SetBounds(int left, int top, int width, int height);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;

  void SetFont(const TFont& font);

  bool Enabled() const;
  void SetEnabled(bool enabled);
  // The control's own visibility (true for a visible control on a hidden
  // form, as the property reads in the classic library).
  bool Visible() const;
  void SetVisible(bool visible);
  bool Focused() const;
  void SetFocus();

  // Shared: the name and description assistive technology reports. An empty
  // name leaves the toolkit's own (or the naming label's).
  void SetAccessibleName(const std::string& name);
  void SetAccessibleDescription(const std::string& description);
  // The name reported: the control's own, else its naming label's caption
  // as accessiblename.h turns it into a name, else empty (the toolkit's).
  std::string AccessibleName() const;
  const std::string& AccessibleDescription() const { return accessible_description_; }
  // The label that names this control, nullptr for none.
  const TLabel* NamingLabel() const { return naming_label_; }

  // The caption whose '&' letter presses this control; empty for controls
  // that take no mnemonic. Shared rule in mnemonic.h.
  virtual std::string MnemonicCaption() const { return {}; }
  // What the control's mnemonic does (a click, at once).
  virtual void PressMnemonic() {}
  // Whether typing goes into this control (a bare letter is text here).
  virtual bool IsEditBox() const { return false; }

  struct Impl;
  Impl& Native() const { return *impl_; }

protected:
  // Registers the control with form; the derived constructor sets impl_.
  explicit TControl(TForm* form);

  std::unique_ptr<Impl> impl_;

private:
  friend class TLabel;
  // Port: hands AccessibleName(), AccessibleDescription() and the naming
  // label to the native control. Called by the shared members whenever one
  // of them changes.
  void ApplyAccessibleText();

  TForm* form_ = nullptr;
  std::string accessible_name_;
  std::string accessible_description_;
  const TLabel* naming_label_ = nullptr;
};

}  // namespace quorvel::forms
