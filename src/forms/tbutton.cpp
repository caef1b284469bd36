#include "forms/tbutton.h"

namespace quorvel::forms {

TButton::TButton(TForm* form) : TControl<QPushButton>(form) {
  // Outside a QDialog, autoDefault is what makes Enter press the focused
  // button, and only that one: there is no default button to fall back to.
  setAutoDefault(true);
  setDefault(false);
  setFocusPolicy(Qt::StrongFocus);
  QObject::connect(this, &QPushButton::clicked, this, [this] { Dispatch(OnClick, this); });
}

std::string TButton::Caption() const { return text().toStdString(); }

void TButton::SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }

void TButton::Click() { click(); }

}  // namespace quorvel::forms
