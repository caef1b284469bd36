/*
 * Mirrors a tree of items into a native menu: each change to the tree ends in Rebuild(), which
 * does nothing native until AttachTo() has named a window. Messages take the opposite way, from a
 * command id or a popup handle through Find() to the item's Click(). The handles in the nodes
 * belong to the latest build.
 */
#include "forms/win32/menubar.h"

namespace quorvel::forms::win32 {

void MenuNode::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  bar_->Rebuild();
}

void MenuNode::SetEnabled(bool enabled) {
  enabled_ = enabled;
  bar_->Rebuild();
}

MenuNode* MenuNode::Add(const std::wstring& caption) {
  // The bar's counter serves the whole tree and only counts up, so a removed item's id does not
  // pass to the next one made.
  children_.push_back(std::unique_ptr<MenuNode>(new MenuNode(bar_, caption, bar_->NextId())));
  bar_->Rebuild();
  return children_.back().get();
}

void MenuNode::Remove(MenuNode* item) {
  std::erase_if(children_, [item](const std::unique_ptr<MenuNode>& child) { return child.get() == item; });
  bar_->Rebuild();
}

void MenuNode::Click() {
  if (on_click) on_click();
}

MenuBar::MenuBar() = default;

MenuBar::~MenuBar() {
  // Taken off only if the window still shows this very menu; one set by somebody else meanwhile
  // stays.
  if (window_ != nullptr && IsWindow(window_) && GetMenu(window_) == menu_) SetMenu(window_, nullptr);
  if (menu_ != nullptr) DestroyMenu(menu_);
}

MenuNode* MenuBar::Add(const std::wstring& caption) {
  items_.push_back(std::unique_ptr<MenuNode>(new MenuNode(this, caption, NextId())));
  Rebuild();
  return items_.back().get();
}

void MenuBar::Remove(MenuNode* item) {
  std::erase_if(items_, [item](const std::unique_ptr<MenuNode>& child) { return child.get() == item; });
  Rebuild();
}

void MenuBar::AttachTo(HWND window) {
  if (window_ != nullptr && window_ != window && IsWindow(window_) && GetMenu(window_) == menu_) {
    SetMenu(window_, nullptr);
  }
  window_ = window;
  Rebuild();
}

void MenuBar::Rebuild() {
  // Built only for a window: a form's bar is made with its window, once
  // its items are all there.
  if (window_ == nullptr) {
    if (menu_ != nullptr) DestroyMenu(menu_);
    menu_ = nullptr;
    return;
  }
  // The new menu is set before the old one is destroyed, so the window does not hold a dead handle
  // in between. SetMenu leaves the menu it replaces alive, hence the explicit DestroyMenu below.
  HMENU old = menu_;
  menu_ = Build(items_, true);
  if (window_ != nullptr) {
    SetMenu(window_, menu_);
    DrawMenuBar(window_);
  }
  if (old != nullptr) DestroyMenu(old);  // with its submenus
  if (window_ != nullptr && on_rebuilt) on_rebuilt();
}

HMENU MenuBar::Build(const std::vector<std::unique_ptr<MenuNode>>& items, bool bar) {
  HMENU menu = bar ? CreateMenu() : CreatePopupMenu();
  for (const auto& item : items) {
    const UINT state = item->enabled_ ? MF_ENABLED : MF_GRAYED;
    if (item->children_.empty()) {
      // An item that lost its last sub-item would otherwise keep the handle of a destroyed
      // submenu.
      item->popup_ = nullptr;
      AppendMenuW(menu, MF_STRING | state, item->id_, item->caption_.c_str());
      continue;
    }
    item->popup_ = Build(item->children_, false);
    AppendMenuW(menu, MF_POPUP | MF_STRING | state, reinterpret_cast<UINT_PTR>(item->popup_),
                item->caption_.c_str());
  }
  return menu;
}

MenuNode* MenuBar::Find(const std::vector<std::unique_ptr<MenuNode>>& items, UINT id, HMENU popup) const {
  for (const auto& item : items) {
    // A non-null popup searches by handle and ignores the id. By id only items without sub-items
    // match, as the others are appended with their popup handle in the id's place.
    if (popup != nullptr ? item->popup_ == popup : (item->children_.empty() && item->id_ == id)) {
      return item.get();
    }
    if (MenuNode* found = Find(item->children_, id, popup)) return found;
  }
  return nullptr;
}

bool MenuBar::Command(UINT id) {
  MenuNode* item = Find(items_, id, nullptr);
  if (item == nullptr) return false;
  // A disabled item's id is still this bar's, so the command counts as handled though nothing
  // runs.
  if (item->enabled_) item->Click();
  return true;
}

bool MenuBar::Opening(HMENU popup) {
  MenuNode* item = Find(items_, 0, popup);
  if (item == nullptr) return false;
  item->Click();
  return true;
}

}  // namespace quorvel::forms::win32
