/*
 * Builds a radio group from a self-painted QGroupBox, one radio button per item and an exclusive
 * QButtonGroup. An item's position in the buttons list is also its id in the button group, so
 * indexes, checked ids and arrow-key targets are the same numbers. A click, by mouse or through an
 * arrow key, leaves the button group as idClicked and reaches OnClick; a choice made by
 * SetItemIndex() raises only idToggled, which moves the tab stop. SetItems() replaces the whole
 * list, and the items are laid out again after it, after a resize and after a font change.
 */
#include "forms/tradiogroup.h"

#include "forms/qt/impl.h"
#include "forms/qt/native.h"
#include "forms/radioarrow.h"
#include "forms/radiolayout.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>
#include <optional>

namespace quorvel::forms {
namespace {

// A radio item answers a click anywhere in its box, as the classic controls
// do, not only on its circle and text; the arrow keys go round the group
// (radioarrow.h) instead of stopping at its ends.
class RadioItem final : public QRadioButton {
public:
  RadioItem(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void keyPressEvent(QKeyEvent* event) override;
};

// The frame with its items, drawn as the classic radio group.
class RadioGroupWidget final : public QGroupBox {
public:
  explicit RadioGroupWidget(QWidget* parent) : QGroupBox(parent) {}

  // Owned by the widget as its parent; set by the TRadioGroup constructor, before SetItems() can
  // use it.
  QButtonGroup* group = nullptr;
  // In item order. The widget owns the buttons as their parent, so an entry must go when its
  // button is deleted.
  std::vector<QRadioButton*> buttons;

  void ArrangeItems();

protected:
  void resizeEvent(QResizeEvent* event) override {
    QGroupBox::resizeEvent(event);
    ArrangeItems();
  }
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override {
    QGroupBox::changeEvent(event);
    // The height of the caption line decides where the items begin, so a new font moves them.
    if (event->type() == QEvent::FontChange) ArrangeItems();
  }
};

void RadioGroupWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  // The upper edge runs through the middle of the caption line: a text height of 16 puts it at 8.
  const int top = metrics.height() / 2;
  const int w = width();
  const int h = height();
  // Etched frame: a shadow line with a highlight line just inside and below.
  painter.setPen(QColor(clBtnShadow.r, clBtnShadow.g, clBtnShadow.b));
  // With a one-pixel pen drawRect() reaches one pixel beyond the width and height given. In a
  // widget of 100 by 80 with top 8, the shadow spans x 0 to 98 and y 8 to 78, the highlight x 1 to
  // 99 and y 9 to 79, which are the widget's last pixels.
  painter.drawRect(0, top, w - 2, h - top - 2);
  painter.setPen(QColor(clBtnHighlight.r, clBtnHighlight.g, clBtnHighlight.b));
  painter.drawRect(1, top + 1, w - 2, h - top - 2);
  if (title().isEmpty()) return;
  const QRect caption(8, 0, metrics.horizontalAdvance(title()) + 2, metrics.height());
  // Clears the frame lines behind the caption, so it has to come after them and before the text.
  painter.fillRect(caption, palette().color(backgroundRole()));
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
  painter.drawText(caption.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                   title());
}

void RadioGroupWidget::ArrangeItems() {
  const int count = static_cast<int>(buttons.size());
  const int text_height = QFontMetrics(font()).height();
  for (int i = 0; i < count; ++i) {
    // Qt's logical pixels are taken as 96-dpi ones, so the dpi argument keeps its default.
    const TRect at = RadioItemBounds({width(), height()}, text_height, count, i);
    buttons[static_cast<std::size_t>(i)]->setGeometry(at.left, at.top, at.width, at.height);
  }
}

void RadioItem::keyPressEvent(QKeyEvent* event) {
  // The cast holds because SetItems() creates the items with the RadioGroupWidget as their parent.
  auto* box = static_cast<RadioGroupWidget*>(parentWidget());
  std::optional<TArrowKey> arrow;
  // Arrows on the number pad carry KeypadModifier. With Ctrl, Shift or Alt held, an arrow goes to
  // the base class like other keys.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Left: arrow = TArrowKey::kLeft; break;
      case Qt::Key_Up: arrow = TArrowKey::kUp; break;
      case Qt::Key_Right: arrow = TArrowKey::kRight; break;
      case Qt::Key_Down: arrow = TArrowKey::kDown; break;
      default: break;
    }
  }
  if (!arrow) {
    QRadioButton::keyPressEvent(event);
    return;
  }
  const auto at = std::find(box->buttons.begin(), box->buttons.end(), this);
  const int target = RadioArrowTarget(static_cast<int>(at - box->buttons.begin()),
                                      static_cast<int>(box->buttons.size()), *arrow);
  // Accepted even without a target, so that the key does not travel on to the parent widget.
  event->accept();
  if (target < 0) return;
  QRadioButton* next = box->buttons[static_cast<std::size_t>(target)];
  // Chosen as it takes the focus, with the click the group reports.
  next->setFocus(Qt::TabFocusReason);
  // A click rather than setChecked(), which would choose the item without raising OnClick.
  next->click();
}

RadioGroupWidget* BoxOf(const TControl::Impl& impl) {
  return static_cast<RadioGroupWidget*>(impl.widget);
}

}  // namespace

TRadioGroup::TRadioGroup(TForm* form) : TControl(form) {
  auto* box = new RadioGroupWidget(qt::Client(form));
  impl_ = std::make_unique<Impl>(box);
  qt::Tag(box, this);
  box->group = new QButtonGroup(box);
  box->group->setExclusive(true);
  // With box as the context object the connections end when it is destroyed. OnClick is read at
  // the time of the click, so a handler assigned later is still found.
  QObject::connect(box->group, &QButtonGroup::idClicked, box, [this] { Dispatch(OnClick, this); });
  QObject::connect(box->group, &QButtonGroup::idToggled, box, [box](int, bool checked) {
    // A change of choice also brings a toggle for the item given up; only the newly checked one
    // matters here.
    if (!checked) return;
    // The group is one tab stop: the chosen item takes the focus from Tab.
    for (QRadioButton* button : box->buttons) {
      button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
      if (button->isChecked()) box->setFocusProxy(button);
    }
  });
  box->show();
}

std::string TRadioGroup::Caption() const { return BoxOf(*impl_)->title().toStdString(); }

void TRadioGroup::SetCaption(const std::string& caption) {
  BoxOf(*impl_)->setTitle(QString::fromStdString(caption));
}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  RadioGroupWidget* box = BoxOf(*impl_);
  // The proxy may be one of the buttons about to be deleted.
  box->setFocusProxy(nullptr);
  for (QRadioButton* button : box->buttons) {
    box->group->removeButton(button);
    delete button;
  }
  box->buttons.clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    QRadioButton* button = new RadioItem(QString::fromStdString(items[i]), box);
    button->setFocusPolicy(Qt::ClickFocus);
    // Ids start at 0, because QButtonGroup takes -1 as a request to pick an id itself.
    box->group->addButton(button, static_cast<int>(i));
    box->buttons.push_back(button);
    // A child created after its parent was shown stays hidden until it is shown itself.
    button->show();
  }
  // Until an item is chosen the first one holds the group's tab stop.
  if (!box->buttons.empty()) {
    box->buttons.front()->setFocusPolicy(Qt::StrongFocus);
    box->setFocusProxy(box->buttons.front());
  }
  box->ArrangeItems();
}

int TRadioGroup::ItemCount() const { return static_cast<int>(BoxOf(*impl_)->buttons.size()); }

// checkedId() is -1 while no item is chosen, as it is right after SetItems(), whose new buttons
// start unchecked.
int TRadioGroup::ItemIndex() const { return BoxOf(*impl_)->group->checkedId(); }

// An index outside the items, such as -1, clears the choice.
void TRadioGroup::SetItemIndex(int index) {
  RadioGroupWidget* box = BoxOf(*impl_);
  if (index >= 0 && index < ItemCount()) {
    box->buttons[static_cast<std::size_t>(index)]->setChecked(true);
    return;
  }
  // No item chosen: an exclusive group refuses to uncheck its last item.
  box->group->setExclusive(false);
  for (QRadioButton* button : box->buttons) button->setChecked(false);
  box->group->setExclusive(true);
}

int TRadioGroup::FocusedItem() const {
  const RadioGroupWidget* box = BoxOf(*impl_);
  for (std::size_t i = 0; i < box->buttons.size(); ++i) {
    if (box->buttons[i]->hasFocus()) return static_cast<int>(i);
  }
  return -1;
}

namespace qt {

QRadioButton* RadioItem(const TRadioGroup* group, int index) {
  if (group == nullptr || index < 0 || index >= group->ItemCount()) return nullptr;
  return BoxOf(group->Native())->buttons[static_cast<std::size_t>(index)];
}

}  // namespace qt

}  // namespace quorvel::forms
