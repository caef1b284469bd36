#include "forms/qt/accessibility.h"

#include "forms/qt/native.h"
#include "forms/tapplication.h"
#include "forms/tform.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace quorvel::forms::qt {
namespace {

constexpr const char* kAlertProperty = "quorvel_alert";
constexpr const char* kDecorationProperty = "quorvel_decoration";

bool IsFormWindow(const QWidget* widget) {
  const TForm* form = FormOf(widget);
  return form != nullptr && Window(form) == widget;
}

// A form's window: frame or dialog, modal while shown modally.
class FormAccessible final : public QAccessibleWidget {
public:
  explicit FormAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Dialog) {}

  QAccessible::Role role() const override {
    const TForm* form = FormOf(widget());
    const bool main = form != nullptr && Application != nullptr && Application->MainForm() == form;
    return main ? QAccessible::Window : QAccessible::Dialog;
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (const TForm* form = FormOf(widget())) state.modal = form->Modal();
    return state;
  }
};

// An alert label: named by its text, as Qt names a label.
class AlertAccessible final : public QAccessibleWidget {
public:
  explicit AlertAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::AlertMessage) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return static_cast<const QLabel*>(widget())->text();
    }
    return QAccessibleWidget::text(t);
  }
};

// A drawing that is no control (a bevel): an unnamed filler, which screen
// readers pass over (Qt would call a frame-drawing widget a "frame", the
// role of a window).
class DecorationAccessible final : public QAccessibleWidget {
public:
  explicit DecorationAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}
};

bool Decoration(const QWidget* widget) { return widget->property(kDecorationProperty).toBool(); }

QAccessibleInterface* Factory(const QString& class_name, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (class_name == u"QLabel" && widget->property(kAlertProperty).toBool()) {
    return new AlertAccessible(static_cast<QLabel*>(widget));
  }
  if (Decoration(widget)) return new DecorationAccessible(widget);
  // A form's window is a QWidget of a class without meta object of its own.
  if (class_name == u"QWidget" && widget->isWindow() && IsFormWindow(widget)) {
    return new FormAccessible(widget);
  }
  return nullptr;
}

// Installed after the QApplication, whose own factory for widgets would
// otherwise be asked first.
void InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

bool Ours(QAccessibleInterface* iface) {
  return dynamic_cast<FormAccessible*>(iface) != nullptr || dynamic_cast<AlertAccessible*>(iface) != nullptr ||
         dynamic_cast<DecorationAccessible*>(iface) != nullptr;
}

}  // namespace

void RefreshAccessible(QWidget* widget) {
  InstallFactory();
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  const bool wanted = IsFormWindow(widget) || widget->property(kAlertProperty).toBool() || Decoration(widget);
  if (iface == nullptr || Ours(iface) == wanted) return;
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

void MarkDecoration(QWidget* widget) {
  widget->setProperty(kDecorationProperty, true);
  RefreshAccessible(widget);
}

void MarkAlert(QLabel* label, bool alert) {
  label->setProperty(kAlertProperty, alert);
  RefreshAccessible(label);
}

void AnnounceAlert(QLabel* label, bool name_changed_sent) {
  if (!name_changed_sent) {
    QAccessibleEvent changed(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }
  QAccessibleEvent alert(label, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void NotifyModalChanged(QWidget* window) {
  QAccessible::State changed;
  changed.modal = true;
  QAccessibleStateChangeEvent event(window, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace quorvel::forms::qt
