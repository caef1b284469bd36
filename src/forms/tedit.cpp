#include "forms/tedit.h"

#include <algorithm>

namespace quorvel::forms {
namespace {

constexpr int kQtNoLimit = 32767;  // QLineEdit's own default

}  // namespace

sys::AnsiString ToAnsi(const QString& text) {
  sys::AnsiString bytes;
  const QList<uint> code_points = text.toUcs4();
  bytes.reserve(static_cast<std::size_t>(code_points.size()));
  for (uint cp : code_points) bytes.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
  return bytes;
}

QString FromAnsi(const sys::AnsiString& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

TEdit::TEdit(TForm* form) : TControl<QLineEdit>(form) {
  setMaxLength(kQtNoLimit);
  QObject::connect(this, &QLineEdit::textChanged, this, [this] {
    FitQtLimit();
    Dispatch(OnChange, this);
  });
}

sys::AnsiString TEdit::Text() const { return ToAnsi(text()); }

void TEdit::SetText(const sys::AnsiString& text) {
  const QString value = FromAnsi(text);
  // Setting the text is not limited: lift Qt's limit first, or it would cut.
  if (value.size() > maxLength()) setMaxLength(static_cast<int>(value.size()));
  setText(value);
  FitQtLimit();
}

void TEdit::SetMaxLength(int max_length) {
  max_length_ = std::max(max_length, 0);
  FitQtLimit();
}

void TEdit::FitQtLimit() {
  const int length = static_cast<int>(text().size());
  const int wanted = max_length_ > 0 ? std::max(max_length_, length) : kQtNoLimit;
  if (maxLength() == wanted) return;
  // QLineEdit::setMaxLength sets the text anew, which moves the cursor to the
  // end and drops the selection: put both back.
  const int cursor = cursorPosition();
  const int selection_start = selectionStart();
  const int selection_length = static_cast<int>(selectedText().size());
  setMaxLength(wanted);
  if (selection_start < 0 || selection_length == 0) {
    setCursorPosition(cursor);
    return;
  }
  if (cursor == selection_start) {
    setSelection(selection_start + selection_length, -selection_length);
  } else {
    setSelection(selection_start, selection_length);
  }
}

}  // namespace quorvel::forms
