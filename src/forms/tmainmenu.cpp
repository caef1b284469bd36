/*
 * Builds the menu bar and its items on QMenuBar, QAction and QMenu. Each item starts as a plain
 * command and becomes a submenu title when its first child is created. OnClick runs through
 * Dispatch in both roles, from the action's trigger or from the submenu about to show.
 */
#include "forms/tmainmenu.h"

#include "forms/tform.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace quorvel::forms {

TMainMenu::TMainMenu(TForm* form) : QObject(form) {
  bar_ = new QMenuBar(form);
  // Keeps the bar inside the form's window on platforms that would move it to a global menu bar.
  bar_->setNativeMenuBar(false);
  form->SetMenu(this);
}

TMenuItem::TMenuItem(TMainMenu* menu, const std::string& caption) : QObject(menu) {
  container_ = menu->bar_;
  action_ = new QAction(QString::fromStdString(caption), container_);
  container_->addAction(action_);
  Wire();
}

TMenuItem::TMenuItem(TMenuItem* parent, const std::string& caption) : QObject(parent) {
  // May replace the parent's action_, so a QAction pointer taken from the parent earlier can
  // dangle.
  container_ = parent->EnsureSubmenu();
  action_ = new QAction(QString::fromStdString(caption), container_);
  container_->addAction(action_);
  parent->items_.push_back(this);
  Wire();
}

void TMenuItem::Wire() {
  QObject::connect(action_, &QAction::triggered, this, [this] { Dispatch(OnClick, this); });
}

QMenu* TMenuItem::EnsureSubmenu() {
  if (submenu_ != nullptr) return submenu_;
  // The item turns from a command into the title of a menu: its action is
  // replaced in place by the menu's own.
  submenu_ = new QMenu(container_);
  QAction* command = action_;
  QAction* title = submenu_->menuAction();
  title->setText(command->text());
  title->setEnabled(command->isEnabled());
  // Inserted before the old action is removed, since that action marks the position to keep.
  container_->insertAction(command, title);
  container_->removeAction(command);
  // Deleting the command also drops its triggered connection from Wire(); aboutToShow below takes
  // over running OnClick.
  delete command;
  action_ = title;
  QObject::connect(submenu_, &QMenu::aboutToShow, this, [this] { Dispatch(OnClick, this); });
  return submenu_;
}

std::string TMenuItem::Caption() const { return action_->text().toStdString(); }

void TMenuItem::SetCaption(const std::string& caption) {
  action_->setText(QString::fromStdString(caption));
}

bool TMenuItem::Enabled() const { return action_->isEnabled(); }

void TMenuItem::SetEnabled(bool enabled) { action_->setEnabled(enabled); }

// A submenu title runs OnClick directly, without opening the menu; a command goes through
// trigger(), which does nothing while the action is disabled.
void TMenuItem::Click() {
  if (submenu_ != nullptr) {
    Dispatch(OnClick, this);
    return;
  }
  action_->trigger();
}

}  // namespace quorvel::forms
