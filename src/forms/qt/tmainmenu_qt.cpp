/*
 * Builds a menu bar and its items from Qt actions, and routes their activation to OnClick
 * handlers. An item starts as a plain action in its container, and becomes the title of a submenu
 * when its first sub-item is constructed. Teardown runs from the innermost items outwards, because
 * each item deletes its own action or submenu.
 */
#include "forms/tmainmenu.h"

#include "forms/qt/impl.h"
#include "forms/qt/native.h"
#include "forms/tform.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace quorvel::forms {
namespace {

void Wire(TMenuItem* item, QAction* action) {
  // Using the action as context ends the connection when the action is deleted, so the raw item
  // pointer is held no longer than that.
  QObject::connect(action, &QAction::triggered, action, [item] { Dispatch(item->OnClick, item); });
}

}  // namespace

TMainMenu::TMainMenu(TForm* form) : TObject(form), form_(form), impl_(std::make_unique<Impl>()) {
  impl_->bar = new QMenuBar(qt::Window(form));
  impl_->bar->setNativeMenuBar(false);
  form->SetMenu(this);
}

TMainMenu::~TMainMenu() {
  // Must precede deleting the bar: the bar is the QObject parent of the top-level actions and
  // would delete them first, leaving the items to delete them again.
  DestroyOwned();  // the items live in the bar
  if (form_->Menu() == this) form_->SetMenu(nullptr);
  delete impl_->bar;
}

TMenuItem::TMenuItem(TMainMenu* menu, const std::string& caption)
    : TObject(menu), impl_(std::make_unique<Impl>()) {
  impl_->container = menu->Native().bar;
  impl_->action = new QAction(QString::fromStdString(caption), impl_->container);
  impl_->container->addAction(impl_->action);
  Wire(this, impl_->action);
}

TMenuItem::TMenuItem(TMenuItem* parent, const std::string& caption)
    : TObject(parent), impl_(std::make_unique<Impl>()) {
  Impl& p = *parent->impl_;
  // Done once, for the first sub-item; later ones find the submenu and are appended to it.
  if (p.submenu == nullptr) {
    // The parent turns from a command into the title of a menu: its action
    // is replaced in place by the menu's own.
    p.submenu = new QMenu(p.container);
    QAction* command = p.action;
    QAction* title = p.submenu->menuAction();
    title->setText(command->text());
    title->setEnabled(command->isEnabled());
    // Inserting before the command and then removing it keeps the position: File, Edit, Help stays
    // in that order when Edit gains a submenu.
    p.container->insertAction(command, title);
    p.container->removeAction(command);
    delete command;
    p.action = title;
    // Deleting the command dropped its triggered connection, so the parent's OnClick now fires
    // each time its menu is about to open.
    QObject::connect(p.submenu, &QMenu::aboutToShow, p.submenu,
                     [parent] { Dispatch(parent->OnClick, parent); });
  }
  impl_->container = p.submenu;
  impl_->action = new QAction(QString::fromStdString(caption), impl_->container);
  impl_->container->addAction(impl_->action);
  parent->items_.push_back(this);
  Wire(this, impl_->action);
}

TMenuItem::~TMenuItem() {
  DestroyOwned();  // sub-items live in this item's menu
  // The cast yields null for a top-level item, whose owner is the menu and which is in no items_
  // list.
  if (auto* parent = dynamic_cast<TMenuItem*>(Owner())) std::erase(parent->items_, this);
  if (impl_->submenu != nullptr) {
    delete impl_->submenu;  // its menu action, impl_->action, goes with it
  } else {
    delete impl_->action;
  }
}

std::string TMenuItem::Caption() const { return impl_->action->text().toStdString(); }

void TMenuItem::SetCaption(const std::string& caption) {
  impl_->action->setText(QString::fromStdString(caption));
}

bool TMenuItem::Enabled() const { return impl_->action->isEnabled(); }

void TMenuItem::SetEnabled(bool enabled) { impl_->action->setEnabled(enabled); }

void TMenuItem::Click() {
  if (impl_->submenu != nullptr) {
    // A title has no triggered connection, so the handler is called directly and the menu stays
    // closed. A plain item goes through trigger(), which does nothing while the action is
    // disabled.
    Dispatch(OnClick, this);
    return;
  }
  impl_->action->trigger();
}

namespace qt {

QMenuBar* MenuBar(const TMainMenu* menu) { return menu != nullptr ? menu->Native().bar : nullptr; }

QAction* Action(const TMenuItem* item) { return item != nullptr ? item->Native().action : nullptr; }

}  // namespace qt

}  // namespace quorvel::forms
