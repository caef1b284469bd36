#pragma once
// A form's menu bar and its items. Captions carry '&' for the Alt letter.
// An item with sub-items opens them (its OnClick runs as it opens); an item
// without, also one placed directly on the bar, is a command: a click or its
// Alt letter runs OnClick through Dispatch with the item as Sender.

#include "forms/dispatch.h"

#include <QObject>

#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace quorvel::forms {

class TForm;
class TMenuItem;

class TMainMenu final : public QObject {
public:
  // Creates the menu bar of form (form->SetMenu(this) is done here).
  explicit TMainMenu(TForm* form);

  QMenuBar* Bar() const { return bar_; }

private:
  friend class TMenuItem;
  QMenuBar* bar_ = nullptr;
};

class TMenuItem final : public QObject {
public:
  // An item on the menu bar.
  TMenuItem(TMainMenu* menu, const std::string& caption);
  // A sub-item of parent.
  TMenuItem(TMenuItem* parent, const std::string& caption);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  // Runs the item's command as a click does.
  void Click();

  QAction* Action() const { return action_; }
  const std::vector<TMenuItem*>& Items() const { return items_; }

  TNotifyEvent OnClick;

private:
  QMenu* EnsureSubmenu();
  void Wire();

  QWidget* container_ = nullptr;  // the bar or the parent's menu
  QAction* action_ = nullptr;
  QMenu* submenu_ = nullptr;
  std::vector<TMenuItem*> items_;
};

}  // namespace quorvel::forms
