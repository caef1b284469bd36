#pragma once
// A form's menu bar, built from a tree of items whose captions carry '&'
// for the Alt letter. The native menu is made anew from the tree whenever it
// changes (menus here are a few items). An item with sub-items opens them,
// its on_click running as it opens (WM_INITMENUPOPUP); an item without,
// also one placed directly on the bar, is a command (WM_COMMAND).

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::forms::win32 {

class MenuBar;

class MenuNode final {
public:
  MenuNode(const MenuNode&) = delete;
  MenuNode& operator=(const MenuNode&) = delete;

  std::wstring Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // A sub-item at the end of this item's list.
  MenuNode* Add(const std::wstring& caption);
  // Destroys a sub-item (and its own sub-items).
  void Remove(MenuNode* item);
  const std::vector<std::unique_ptr<MenuNode>>& Children() const { return children_; }
  void Click();

  std::function<void()> on_click;

private:
  friend class MenuBar;
  MenuNode(MenuBar* bar, std::wstring caption, UINT id) : bar_(bar), caption_(std::move(caption)), id_(id) {}

  MenuBar* bar_;
  std::wstring caption_;
  UINT id_;
  bool enabled_ = true;
  std::vector<std::unique_ptr<MenuNode>> children_;
  HMENU popup_ = nullptr;  // the native submenu while built
};

class MenuBar final {
public:
  MenuBar();
  ~MenuBar();
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  // An item on the bar.
  MenuNode* Add(const std::wstring& caption);
  const std::vector<std::unique_ptr<MenuNode>>& Items() const { return items_; }
  void Remove(MenuNode* item);

  // The window that shows the bar (SetMenu); nullptr takes it away.
  void AttachTo(HWND window);
  HWND Window() const { return window_; }
  // The native menu while attached to a window, else nullptr.
  HMENU Native() const { return menu_; }

  // From the window's procedure: a command id, a submenu opening. True when
  // the id or the menu is this bar's.
  bool Command(UINT id);
  bool Opening(HMENU popup);

  // Runs after each rebuild (the window's client area may have changed).
  std::function<void()> on_rebuilt;

private:
  friend class MenuNode;
  UINT NextId() { return next_id_++; }
  void Rebuild();
  HMENU Build(const std::vector<std::unique_ptr<MenuNode>>& items, bool bar);
  MenuNode* Find(const std::vector<std::unique_ptr<MenuNode>>& items, UINT id, HMENU popup) const;

  std::vector<std::unique_ptr<MenuNode>> items_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  UINT next_id_ = 100;
};

}  // namespace quorvel::forms::win32
