/*
 * Puts a check box on the form's client area as a Qt widget that holds the caption and the checked
 * state itself. User clicks, Click() and SetChecked() all end in Qt's toggled signal, which runs
 * OnClick.
 */
#include "forms/tcheckbox.h"

#include "forms/qt/impl.h"
#include "forms/qt/native.h"

#include <QCheckBox>

namespace quorvel::forms {
namespace {

// A click anywhere in the box toggles it, as with the classic control.
class CheckBoxWidget final : public QCheckBox {
public:
  explicit CheckBoxWidget(QWidget* parent) : QCheckBox(parent) {}

protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

QCheckBox* BoxOf(const TControl::Impl& impl) { return static_cast<QCheckBox*>(impl.widget); }

}  // namespace

TCheckBox::TCheckBox(TForm* form) : TControl(form) {
  auto* box = new CheckBoxWidget(qt::Client(form));
  impl_ = std::make_unique<Impl>(box);
  qt::Tag(box, this);
  box->setFocusPolicy(Qt::StrongFocus);
  // toggled fires on a change of state, from code too: SetChecked(true) on an unchecked box runs
  // OnClick, on a checked one it does not.
  QObject::connect(box, &QCheckBox::toggled, box, [this] { Dispatch(OnClick, this); });
  box->show();
}

std::string TCheckBox::Caption() const { return BoxOf(*impl_)->text().toStdString(); }

void TCheckBox::SetCaption(const std::string& caption) {
  BoxOf(*impl_)->setText(QString::fromStdString(caption));
}

bool TCheckBox::Checked() const { return BoxOf(*impl_)->isChecked(); }

void TCheckBox::SetChecked(bool checked) { BoxOf(*impl_)->setChecked(checked); }

void TCheckBox::Click() { BoxOf(*impl_)->click(); }

}  // namespace quorvel::forms
