#include "forms/tbevel.h"

#include <QPainter>

namespace quorvel::forms {

TBevel::TBevel(TForm* form) : TControl<QFrame>(form) {
  setFrameStyle(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAutoFillBackground(false);
  lower();  // a graphic control: beneath the windowed controls
}

void TBevel::paintEvent(QPaintEvent* /*event*/) {
  // A lowered box: shadow on the top and left edges, highlight on the
  // bottom and right ones, one pixel each.
  QPainter painter(this);
  const int right = width() - 1;
  const int bottom = height() - 1;
  painter.setPen(QColor(clBtnShadow.r, clBtnShadow.g, clBtnShadow.b));
  painter.drawLine(0, 0, right, 0);
  painter.drawLine(0, 0, 0, bottom);
  painter.setPen(QColor(clBtnHighlight.r, clBtnHighlight.g, clBtnHighlight.b));
  painter.drawLine(0, bottom, right, bottom);
  painter.drawLine(right, 0, right, bottom);
}

}  // namespace quorvel::forms
