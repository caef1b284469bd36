/*
 * Builds the box on QCheckBox and runs OnClick from Qt's toggled signal, so setting the state it
 * already has runs no handler.
 */
#include "forms/tcheckbox.h"

namespace quorvel::forms {

TCheckBox::TCheckBox(TForm* form) : TControl<QCheckBox>(form) {
  setFocusPolicy(Qt::StrongFocus);
  QObject::connect(this, &QCheckBox::toggled, this, [this] { Dispatch(OnClick, this); });
}

std::string TCheckBox::Caption() const { return text().toStdString(); }

void TCheckBox::SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }

}  // namespace quorvel::forms
