#include "forms/tcontrol.h"

namespace quorvel::forms {

void ApplyFont(QWidget* widget, const TFont& font) {
  widget->setFont(ToQFont(font));
  QPalette pal = widget->palette();
  const QColor color(font.color.r, font.color.g, font.color.b);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    pal.setColor(QPalette::Active, role, color);
    pal.setColor(QPalette::Inactive, role, color);
  }
  widget->setPalette(pal);
}

}  // namespace quorvel::forms
