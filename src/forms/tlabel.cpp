#include "forms/tlabel.h"

namespace quorvel::forms {

TLabel::TLabel(TForm* form) : TControl<QLabel>(form) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(false);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(false);
  setMargin(0);
  setIndent(0);
}

std::string TLabel::Caption() const { return text().toStdString(); }

void TLabel::SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }

}  // namespace quorvel::forms
