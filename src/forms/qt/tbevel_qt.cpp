#include "forms/tbevel.h"

#include "forms/qt/accessibility.h"
#include "forms/qt/impl.h"
#include "forms/qt/native.h"

#include <QFrame>
#include <QPainter>

namespace quorvel::forms {
namespace {

class BevelWidget final : public QFrame {
public:
  explicit BevelWidget(QWidget* parent) : QFrame(parent) {}

protected:
  void paintEvent(QPaintEvent* /*event*/) override {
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
};

}  // namespace

TBevel::TBevel(TForm* form) : TControl(form) {
  auto* bevel = new BevelWidget(qt::Client(form));
  impl_ = std::make_unique<Impl>(bevel);
  qt::Tag(bevel, this);
  qt::MarkDecoration(bevel);
  bevel->setFrameStyle(QFrame::NoFrame);
  bevel->setFocusPolicy(Qt::NoFocus);
  bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
  bevel->setAutoFillBackground(false);
  bevel->show();
  bevel->lower();  // a graphic control: beneath the windowed controls
}

}  // namespace quorvel::forms
