/*
 * Presents several lines of read-only text in a QPlainTextEdit, with the document as the only
 * store. SetLines joins the lines with newlines and Lines splits them again, so an entry that
 * itself contains a newline comes back as two. Long lines wrap at the widget's width, and both
 * scroll bars stay hidden.
 */
#include "forms/tmemo.h"

#include "forms/qt/impl.h"
#include "forms/qt/native.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace quorvel::forms {
namespace {

QPlainTextEdit* MemoOf(const TControl::Impl& impl) { return static_cast<QPlainTextEdit*>(impl.widget); }

}  // namespace

TMemo::TMemo(TForm* form) : TControl(form) {
  auto* memo = new QPlainTextEdit(qt::Client(form));
  impl_ = std::make_unique<Impl>(memo);
  qt::Tag(memo, this);
  memo->setReadOnly(true);
  // Read-only, but the caret moves and the text can be selected and copied.
  memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab moves on to the next control instead of being taken by the text.
  memo->setTabChangesFocus(true);
  memo->setFocusPolicy(Qt::StrongFocus);
  memo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  memo->setLineWidth(2);
  memo->document()->setDocumentMargin(1);
  memo->show();
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
  QString text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += QString::fromStdString(lines[i]);
  }
  QPlainTextEdit* memo = MemoOf(*impl_);
  memo->setPlainText(text);
  memo->moveCursor(QTextCursor::Start);
}

std::vector<std::string> TMemo::Lines() const {
  std::vector<std::string> lines;
  const QPlainTextEdit* memo = MemoOf(*impl_);
  const QString text = memo->toPlainText();
  // Splitting an empty string would give one empty line, so an empty document is returned as no
  // lines. A single empty line also reads back as none, while two are stored as one newline and
  // read back as two.
  if (text.isEmpty() && memo->document()->blockCount() <= 1) return lines;
  for (const QString& line : text.split(u'\n')) lines.push_back(line.toStdString());
  return lines;
}

}  // namespace quorvel::forms
