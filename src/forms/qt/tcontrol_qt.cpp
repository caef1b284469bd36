/*
 * Forwards a control's bounds, font, state and focus to the Qt widget in impl_, which is where
 * those values live. Properties set on the widgets point back to their TControl or TForm, and
 * lookups climb the parent chain to find them. A concrete control's constructor has to create
 * impl_ and tag its widget before the other methods are used.
 */
#include "forms/tcontrol.h"

#include "forms/qt/impl.h"
#include "forms/qt/native.h"
#include "forms/tform.h"
#include "forms/tlabel.h"

#include <QLabel>
#include <QPalette>
#include <QVariant>

namespace quorvel::forms {
namespace {

constexpr const char* kControlProperty = "quorvel_control";
constexpr const char* kFormProperty = "quorvel_form";

}  // namespace

namespace qt {

void ApplyFont(QWidget* widget, const TFont& font) {
  widget->setFont(ToQFont(font));
  QPalette pal = widget->palette();
  const QColor color(font.color.r, font.color.g, font.color.b);
  // The Disabled group is left alone, so a disabled control keeps its grey text whatever the
  // font's color.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    pal.setColor(QPalette::Active, role, color);
    pal.setColor(QPalette::Inactive, role, color);
  }
  widget->setPalette(pal);
}

void Tag(QWidget* widget, TControl* control) {
  widget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(control)));
}

void TagForm(QWidget* window, TForm* form) {
  window->setProperty(kFormProperty, QVariant::fromValue(static_cast<void*>(form)));
}

QWidget* Widget(const TControl* control) {
  return control != nullptr ? control->Native().widget : nullptr;
}

TControl* ControlOf(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const QVariant tag = w->property(kControlProperty);
    if (tag.isValid()) return static_cast<TControl*>(tag.value<void*>());
    // Tested after the tag, so a tagged window is still found, but the search does not go on into
    // the window's parent.
    if (w->isWindow()) break;
  }
  return nullptr;
}

// Unlike ControlOf, this climbs past window borders: a popup parented to a form's widget yields
// that form. Callers that want only the form's own window compare window() as well.
TForm* FormOf(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const QVariant tag = w->property(kFormProperty);
    if (tag.isValid()) return static_cast<TForm*>(tag.value<void*>());
  }
  return nullptr;
}

}  // namespace qt

TControl::Impl::~Impl() {
  if (widget == nullptr) return;
  // No signal of a control that is going away reaches its handlers.
  widget->blockSignals(true);
  delete widget;
}

// Runs before the derived constructor has made impl_, so the form gets a control without a widget
// here; form must not be null.
TControl::TControl(TForm* form) : TObject(form), form_(form) { form_->AddControl(this); }

TControl::~TControl() {
  // The widget goes first, while the form still lists the control.
  impl_.reset();
  if (form_ != nullptr) form_->RemoveControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  impl_->widget->setGeometry(left, top, width, height);
}
int TControl::Left() const { return impl_->widget->x(); }
int TControl::Top() const { return impl_->widget->y(); }
int TControl::Width() const { return impl_->widget->width(); }
int TControl::Height() const { return impl_->widget->height(); }

void TControl::SetFont(const TFont& font) { qt::ApplyFont(impl_->widget, font); }

bool TControl::Enabled() const { return impl_->widget->isEnabled(); }
void TControl::SetEnabled(bool enabled) { impl_->widget->setEnabled(enabled); }
// Reads the control's own flag, so a control on a form not yet shown still counts as visible.
bool TControl::Visible() const { return !impl_->widget->isHidden(); }
void TControl::SetVisible(bool visible) { impl_->widget->setVisible(visible); }

bool TControl::Focused() const {
  const QWidget* focus = QApplication::focusWidget();
  // Focus on a child widget inside the control counts too.
  return focus != nullptr && qt::ControlOf(focus) == this;
}

void TControl::SetFocus() { impl_->widget->setFocus(Qt::OtherFocusReason); }

void TControl::ApplyAccessibleText() {
  QWidget* widget = impl_->widget;
  widget->setAccessibleName(QString::fromStdString(AccessibleName()));
  widget->setAccessibleDescription(QString::fromStdString(AccessibleDescription()));
  // The buddy makes Qt report the pair as label and labelled; the label
  // shows no mnemonic, so it takes no shortcut from it.
  if (auto* label = qobject_cast<QLabel*>(qt::Widget(NamingLabel()))) label->setBuddy(widget);
}

}  // namespace quorvel::forms
