#include "forms/tbutton.h"

#include "forms/qt/impl.h"
#include "forms/qt/native.h"

#include <QPushButton>

namespace quorvel::forms {
namespace {

QPushButton* ButtonOf(const TControl::Impl& impl) { return static_cast<QPushButton*>(impl.widget); }

}  // namespace

TButton::TButton(TForm* form) : TControl(form) {
  auto* button = new QPushButton(qt::Client(form));
  impl_ = std::make_unique<Impl>(button);
  qt::Tag(button, this);
  // Outside a QDialog, autoDefault is what makes Enter press the focused
  // button, and only that one: there is no default button to fall back to.
  button->setAutoDefault(true);
  button->setDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(button, &QPushButton::clicked, button, [this] { Dispatch(OnClick, this); });
  button->show();
}

std::string TButton::Caption() const { return ButtonOf(*impl_)->text().toStdString(); }

void TButton::SetCaption(const std::string& caption) {
  ButtonOf(*impl_)->setText(QString::fromStdString(caption));
}

void TButton::Click() { ButtonOf(*impl_)->click(); }

}  // namespace quorvel::forms
