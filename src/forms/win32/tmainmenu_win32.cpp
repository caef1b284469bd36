/*
 * Builds a form's menu as a tree of native nodes, with one owned object per item. A menu attaches
 * itself to its form when made; an item adds its node to the bar or to its parent's node, whose
 * clicks come back through Dispatch. Teardown goes from the leaves up, so each node is removed
 * while its holder still exists.
 */
#include "forms/tmainmenu.h"

#include "forms/tform.h"
#include "forms/win32/impl.h"
#include "forms/win32/native.h"
#include "forms/win32/wintext.h"

#include <algorithm>

namespace quorvel::forms {

namespace win32 {

HMENU MenuHandle(const TMainMenu* menu) {
  if (menu == nullptr) return nullptr;
  if (FormWindow* window = WindowOf(menu->Form())) window->NeedHandle();
  return menu->Native().bar->Native();
}

}  // namespace win32

TMainMenu::TMainMenu(TForm* form) : TObject(form), form_(form), impl_(std::make_unique<Impl>()) {
  form->SetMenu(this);
}

TMainMenu::~TMainMenu() {
  DestroyOwned();  // the items live in the bar
  // Another menu set on the form in the meantime stays attached.
  if (form_->Menu() == this) form_->SetMenu(nullptr);
}

TMenuItem::TMenuItem(TMainMenu* menu, const std::string& caption)
    : TObject(menu), impl_(std::make_unique<Impl>()) {
  impl_->bar = menu->Native().bar.get();
  impl_->node = impl_->bar->Add(win32::Widen(caption));
  // OnClick is read at the click, so it may be assigned after construction.
  impl_->node->on_click = [this] { Dispatch(OnClick, this); };
}

TMenuItem::TMenuItem(TMenuItem* parent, const std::string& caption)
    : TObject(parent), impl_(std::make_unique<Impl>()) {
  impl_->bar = parent->impl_->bar;
  impl_->parent = parent->impl_->node;
  impl_->node = impl_->parent->Add(win32::Widen(caption));
  impl_->node->on_click = [this] { Dispatch(OnClick, this); };
  parent->items_.push_back(this);
}

TMenuItem::~TMenuItem() {
  DestroyOwned();  // the sub-items first
  // A top-level item is owned by the menu, so the cast gives null and there is no list to leave.
  if (auto* parent = dynamic_cast<TMenuItem*>(Owner())) std::erase(parent->items_, this);
  if (impl_->parent != nullptr) {
    impl_->parent->Remove(impl_->node);
  } else {
    impl_->bar->Remove(impl_->node);
  }
}

std::string TMenuItem::Caption() const { return win32::Narrow(impl_->node->Caption()); }

void TMenuItem::SetCaption(const std::string& caption) { impl_->node->SetCaption(win32::Widen(caption)); }

bool TMenuItem::Enabled() const { return impl_->node->Enabled(); }

void TMenuItem::SetEnabled(bool enabled) { impl_->node->SetEnabled(enabled); }

void TMenuItem::Click() { impl_->node->Click(); }

}  // namespace quorvel::forms
