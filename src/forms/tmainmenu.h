#pragma once
// A form's menu bar and its items (owned by the form, sub-items by their
// item). Captions carry '&' for the Alt letter. An item with sub-items opens
// them (its OnClick runs as it opens); an item without, also one placed
// directly on the bar, is a command: a click or its Alt letter runs OnClick
// through Dispatch with the item as Sender.
//
// Port: every member; the native bar and items live behind Impl.

#include "forms/dispatch.h"
#include "forms/tobject.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvel::forms {

class TForm;

class TMainMenu final : public TObject {
public:
  // Creates the menu bar of form (form->SetMenu(this) is done here).
  explicit TMainMenu(TForm* form);
  ~TMainMenu() override;

  TForm* Form() const { return form_; }

  struct Impl;
  Impl& Native() const { return *impl_; }

private:
  TForm* form_ = nullptr;
  std::unique_ptr<Impl> impl_;
};

class TMenuItem final : public TObject {
public:
  // An item on the menu bar.
  TMenuItem(TMainMenu* menu, const std::string& caption);
  // A sub-item of parent.
  TMenuItem(TMenuItem* parent, const std::string& caption);
  ~TMenuItem() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  // Runs the item's command as a click does (for an item with sub-items: its
  // OnClick, as when it opens).
  void Click();

  const std::vector<TMenuItem*>& Items() const { return items_; }

  TNotifyEvent OnClick;

  struct Impl;
  Impl& Native() const { return *impl_; }

private:
  std::unique_ptr<Impl> impl_;
  std::vector<TMenuItem*> items_;
};

}  // namespace quorvel::forms
