#include "forms/tradiogroup.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>

namespace quorvel::forms {
namespace {

// A radio item answers a click anywhere in its box, as the classic controls
// do, not only on its circle and text.
class RadioItem final : public QRadioButton {
public:
  RadioItem(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace

TRadioGroup::TRadioGroup(TForm* form) : TControl<QGroupBox>(form) {
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  QObject::connect(group_, &QButtonGroup::idClicked, this, [this] { Dispatch(OnClick, this); });
  QObject::connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (!checked) return;
    // The group is one tab stop: the chosen item takes the focus from Tab.
    for (QRadioButton* button : buttons_) {
      button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
      if (button->isChecked()) setFocusProxy(button);
    }
  });
}

std::string TRadioGroup::Caption() const { return title().toStdString(); }

void TRadioGroup::SetCaption(const std::string& caption) {
  setTitle(QString::fromStdString(caption));
}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  setFocusProxy(nullptr);
  for (QRadioButton* button : buttons_) {
    group_->removeButton(button);
    delete button;
  }
  buttons_.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    QRadioButton* button = new RadioItem(QString::fromStdString(items[i]), this);
    button->setFocusPolicy(Qt::ClickFocus);
    group_->addButton(button, static_cast<int>(i));
    buttons_.push_back(button);
    button->show();
  }
  // Until an item is chosen the first one holds the group's tab stop.
  if (!buttons_.empty()) {
    buttons_.front()->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(buttons_.front());
  }
  ArrangeItems();
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  if (index >= 0 && index < ItemCount()) {
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);
    return;
  }
  // No item chosen: an exclusive group refuses to uncheck its last item.
  group_->setExclusive(false);
  for (QRadioButton* button : buttons_) button->setChecked(false);
  group_->setExclusive(true);
}

QRadioButton* TRadioGroup::Item(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return buttons_[static_cast<std::size_t>(index)];
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeItems();
}

void TRadioGroup::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const int top = metrics.height() / 2;
  const int w = width();
  const int h = height();
  // Etched frame: a shadow line with a highlight line just inside and below.
  painter.setPen(QColor(clBtnShadow.r, clBtnShadow.g, clBtnShadow.b));
  painter.drawRect(0, top, w - 2, h - top - 2);
  painter.setPen(QColor(clBtnHighlight.r, clBtnHighlight.g, clBtnHighlight.b));
  painter.drawRect(1, top + 1, w - 2, h - top - 2);
  if (title().isEmpty()) return;
  const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 2, metrics.height());
  painter.fillRect(caption, palette().color(backgroundRole()));
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
  painter.drawText(caption.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                   title());
}

void TRadioGroup::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::FontChange) ArrangeItems();
}

void TRadioGroup::ArrangeItems() {
  if (buttons_.empty()) return;
  // One column: the height below the caption line is shared evenly, the
  // remainder split above and below; items start 8 px in from the left.
  const int count = ItemCount();
  const int text_height = QFontMetrics(font()).height();
  const int usable = std::max(height() - text_height - 5, 0);
  const int item_height = usable / count;
  const int top = text_height + 1 + (usable % count) / 2;
  const int item_width = std::max(width() - 10, 0);
  for (int i = 0; i < count; ++i) {
    buttons_[static_cast<std::size_t>(i)]->setGeometry(8, top + i * item_height, item_width,
                                                       item_height);
  }
}

}  // namespace quorvel::forms
