/*
 * Shows a caption through a QLabel created on the form's client widget, which LabelOf casts back
 * from the impl for the other methods. The caption text and wrap setting live in the QLabel
 * itself, while the alert flag is kept here and consulted on each caption change. Captions are
 * plain text, so markup in them appears literally.
 */
#include "forms/tlabel.h"

#include "forms/accessiblename.h"
#include "forms/qt/accessibility.h"
#include "forms/qt/impl.h"
#include "forms/qt/native.h"

#include <QLabel>

namespace quorvel::forms {
namespace {

QLabel* LabelOf(const TControl::Impl& impl) { return static_cast<QLabel*>(impl.widget); }

}  // namespace

TLabel::TLabel(TForm* form) : TControl(form) {
  auto* label = new QLabel(qt::Client(form));
  impl_ = std::make_unique<Impl>(label);
  qt::Tag(label, this);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(false);
  label->setFocusPolicy(Qt::NoFocus);
  label->setAutoFillBackground(false);
  label->setMargin(0);
  label->setIndent(0);
  label->show();
}

std::string TLabel::Caption() const { return LabelOf(*impl_)->text().toStdString(); }

void TLabel::SetCaption(const std::string& caption) {
  QLabel* label = LabelOf(*impl_);
  const QString text = QString::fromStdString(caption);
  // QLabel reports the change of its text itself, but not a text set again.
  const bool changes = label->text() != text;
  label->setText(text);
  CaptionChanged();
  // Runs after setText, so the label already holds the new text. Setting "Saved" twice passes
  // changes as true, then false.
  if (alert_ && AnnouncedCaption(caption)) qt::AnnounceAlert(label, changes);
}

bool TLabel::WordWrap() const { return LabelOf(*impl_)->wordWrap(); }

void TLabel::SetWordWrap(bool wrap) { LabelOf(*impl_)->setWordWrap(wrap); }

void TLabel::SetAlert(bool alert) {
  alert_ = alert;
  qt::MarkAlert(LabelOf(*impl_), alert);
}

}  // namespace quorvel::forms
