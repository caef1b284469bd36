#include "forms/tedit.h"

#include "forms/editlimit.h"
#include "forms/qt/impl.h"
#include "forms/qt/native.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QRegularExpression>

namespace quorvel::forms {
namespace {

constexpr int kQtNoLimit = 32767;  // QLineEdit's own default

QLineEdit* LineOf(const TControl::Impl& impl) { return static_cast<QLineEdit*>(impl.widget); }

// Holds a typed character or a paste (the paste keys) to the form layer's
// limit rule before QLineEdit sees it: the part that fits goes in over the
// selection, an insertion of which nothing fits is dropped. QLineEdit's own
// limit (NativeEditLimit) bounds the rest (the context menu's Paste).
class LimitFilter final : public QObject {
public:
  LimitFilter(QLineEdit* line, const int& max_length) : QObject(line), line_(line), max_length_(max_length) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != line_ || event->type() != QEvent::KeyPress || max_length_ <= 0 || line_->isReadOnly()) {
      return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    QString text;
    if (key->matches(QKeySequence::Paste)) {
      text = QApplication::clipboard()->text();
      // A one-line box takes the first line of it.
      const qsizetype line_end = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
      if (line_end >= 0) text.truncate(line_end);
    } else {
      text = key->text();
      if (text.isEmpty() || !text.at(0).isPrint() ||
          (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) != 0) {
        return false;
      }
    }
    const int inserting = static_cast<int>(text.size());
    const int fits = InsertionThatFits(max_length_, static_cast<int>(line_->text().size()),
                                       static_cast<int>(line_->selectedText().size()), inserting);
    if (fits == inserting) return false;
    if (fits > 0) line_->insert(text.left(fits));
    return true;
  }

private:
  QLineEdit* line_;
  const int& max_length_;
};

}  // namespace

namespace qt {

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

}  // namespace qt

TEdit::TEdit(TForm* form) : TControl(form) {
  auto* line = new QLineEdit(qt::Client(form));
  impl_ = std::make_unique<Impl>(line);
  qt::Tag(line, this);
  line->setMaxLength(kQtNoLimit);
  line->installEventFilter(new LimitFilter(line, max_length_));
  QObject::connect(line, &QLineEdit::textChanged, line, [this] {
    FitNativeLimit();
    Dispatch(OnChange, this);
  });
  line->show();
}

sys::AnsiString TEdit::Text() const { return qt::ToAnsi(LineOf(*impl_)->text()); }

void TEdit::SetText(const sys::AnsiString& text) {
  QLineEdit* line = LineOf(*impl_);
  const QString value = qt::FromAnsi(text);
  // Setting the text is not limited: lift Qt's limit first, or it would cut.
  if (value.size() > line->maxLength()) line->setMaxLength(static_cast<int>(value.size()));
  line->setText(value);
  FitNativeLimit();
}

void TEdit::FitNativeLimit() {
  QLineEdit* line = LineOf(*impl_);
  const int wanted =
      NativeEditLimit(max_length_, static_cast<int>(line->text().size()), kQtNoLimit);
  if (line->maxLength() == wanted) return;
  // QLineEdit::setMaxLength sets the text anew, which moves the cursor to the
  // end and drops the selection: put both back.
  const int cursor = line->cursorPosition();
  const int selection_start = line->selectionStart();
  const int selection_length = static_cast<int>(line->selectedText().size());
  line->setMaxLength(wanted);
  if (selection_start < 0 || selection_length == 0) {
    line->setCursorPosition(cursor);
    return;
  }
  if (cursor == selection_start) {
    line->setSelection(selection_start + selection_length, -selection_length);
  } else {
    line->setSelection(selection_start, selection_length);
  }
}

}  // namespace quorvel::forms
