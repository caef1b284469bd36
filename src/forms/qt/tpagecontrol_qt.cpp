/*
 * Holds a set of read-only text pages in a QTabWidget, one QPlainTextEdit per tab. Pages are
 * addressed by the index AddPage returns, and PageOf turns that index back into the text box for
 * reading or replacing its content. Captions, texts and the active page are all kept by the Qt
 * widgets.
 */
#include "forms/tpagecontrol.h"

#include "forms/accessiblename.h"
#include "forms/qt/impl.h"
#include "forms/qt/native.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace quorvel::forms {
namespace {

QTabWidget* TabsOf(const TControl::Impl& impl) { return static_cast<QTabWidget*>(impl.widget); }

QPlainTextEdit* PageOf(const TControl::Impl& impl, int index) {
  // An index out of range gives a null widget, which the cast passes on. PageText then returns an
  // empty string and SetPageText does nothing.
  return qobject_cast<QPlainTextEdit*>(TabsOf(impl)->widget(index));
}

}  // namespace

TPageControl::TPageControl(TForm* form) : TControl(form) {
  auto* tabs = new QTabWidget(qt::Client(form));
  impl_ = std::make_unique<Impl>(tabs);
  qt::Tag(tabs, this);
  tabs->show();
}

int TPageControl::AddPage(const std::string& caption, const std::string& text) {
  QTabWidget* tabs = TabsOf(*impl_);
  auto* box = new QPlainTextEdit(tabs);
  box->setReadOnly(true);
  // Lines keep their full length and scroll sideways, so columns aligned in the fixed-width font
  // stay aligned.
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  box->setPlainText(QString::fromStdString(text));
  box->setAccessibleName(QString::fromStdString(NameFromLabelCaption(caption)));
  // The tab widget takes ownership of the box. The first page gets index 0, the next 1.
  return tabs->addTab(box, QString::fromStdString(caption));
}

int TPageControl::PageCount() const { return TabsOf(*impl_)->count(); }

std::string TPageControl::PageCaption(int index) const { return TabsOf(*impl_)->tabText(index).toStdString(); }

std::string TPageControl::PageText(int index) const {
  const QPlainTextEdit* box = PageOf(*impl_, index);
  return box != nullptr ? box->toPlainText().toStdString() : std::string();
}

void TPageControl::SetPageText(int index, const std::string& text) {
  if (QPlainTextEdit* box = PageOf(*impl_, index)) box->setPlainText(QString::fromStdString(text));
}

// Gives -1 while there are no pages.
int TPageControl::ActivePageIndex() const { return TabsOf(*impl_)->currentIndex(); }

void TPageControl::SetActivePageIndex(int index) { TabsOf(*impl_)->setCurrentIndex(index); }

}  // namespace quorvel::forms
