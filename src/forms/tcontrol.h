#pragma once
// What every control has: it lives in its form's client area, is placed with
// SetBounds in 96-dpi pixels relative to that area, and has a font, an
// enabled state and a visible state. Controls derive from the Qt widget they
// are, so a control is a TObject (the Sender of its events) and a QWidget
// (for focus and tab order).

#include "forms/tfont.h"
#include "forms/tform.h"

#include <QPalette>
#include <QWidget>

namespace quorvel::forms {

// Applies font and font color to a widget (color as window text, text and
// button text, so every kind of control shows it).
void ApplyFont(QWidget* widget, const TFont& font);

template <class Widget>
class TControl : public Widget {
public:
  explicit TControl(TForm* form) : Widget(form->Client()) { Widget::show(); }

  void SetBounds(int left, int top, int width, int height) {
    Widget::setGeometry(left, top, width, height);
  }
  int Left() const { return Widget::x(); }
  int Top() const { return Widget::y(); }
  int Width() const { return Widget::width(); }
  int Height() const { return Widget::height(); }

  void SetFont(const TFont& font) { ApplyFont(this, font); }

  bool Enabled() const { return Widget::isEnabled(); }
  void SetEnabled(bool enabled) { Widget::setEnabled(enabled); }
  // The control's own visibility (true for a visible control on a hidden
  // form, as the property reads in the classic library).
  bool Visible() const { return !Widget::isHidden(); }
  void SetVisible(bool visible) { Widget::setVisible(visible); }
};

}  // namespace quorvel::forms
