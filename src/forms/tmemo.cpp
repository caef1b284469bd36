/*
 * Sets up a Qt plain-text box for reading only and converts a list of lines to its text and back,
 * with the document as the only store.
 */
#include "forms/tmemo.h"

#include <QTextCursor>
#include <QTextDocument>

namespace quorvel::forms {

TMemo::TMemo(TForm* form) : TControl<QPlainTextEdit>(form) {
  setReadOnly(true);
  // Read-only, but the caret moves and the text can be selected and copied.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  setFocusPolicy(Qt::StrongFocus);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(2);
  document()->setDocumentMargin(1);
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
  QString text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The break goes before each line but the first: "a", "", "b" become "a\n\nb", with no
    // trailing break that Lines would split off as an extra blank line.
    if (i > 0) text += u'\n';
    text += QString::fromStdString(lines[i]);
  }
  setPlainText(text);
  moveCursor(QTextCursor::Start);
}

std::vector<std::string> TMemo::Lines() const {
  std::vector<std::string> lines;
  const QString text = toPlainText();
  // Splitting an empty text would give one blank line, so an empty box returns no lines.
  if (text.isEmpty() && document()->blockCount() <= 1) return lines;
  for (const QString& line : text.split(u'\n')) lines.push_back(line.toStdString());
  return lines;
}

}  // namespace quorvel::forms
