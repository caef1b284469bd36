// The Qt port's driver of the behaviour cases: QTest events, as the window
// system would deliver them.
#include "formsdriver.h"

#include "forms/tapplication.h"
#include "support/qtwidgets.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace quorvel::forms::test {
namespace {

// The letter and digit keys of Qt::Key run without gaps, so an offset is enough: 'C' gives
// Qt::Key_A + 2, which is Qt::Key_C, and '7' gives Qt::Key_0 + 7. Letters must come in upper case,
// since a lower case one would land 32 places past its key.
Qt::Key QtKey(const KeyPress& key) {
  switch (key.key) {
    case Key::kEnter:
      return Qt::Key_Return;
    case Key::kEscape:
      return Qt::Key_Escape;
    case Key::kTab:
      return Qt::Key_Tab;
    case Key::kLeft:
      return Qt::Key_Left;
    case Key::kBackspace:
      return Qt::Key_Backspace;
    case Key::kLetter:
      break;
  }
  if (key.letter >= '0' && key.letter <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (key.letter - '0'));
  return static_cast<Qt::Key>(Qt::Key_A + (key.letter - 'A'));
}

class QtDriver final : public FormsDriver {
public:
  // The result is false when the window has not become active before Qt's own timeout, so a caller
  // can tell that focus and keys are not to be relied on yet.
  bool ShowActive(TForm* form) override {
    form->Show();
    qtw::W(form)->activateWindow();
    return QTest::qWaitForWindowActive(qtw::W(form));
  }

  void Click(TControl* control) override {
    QWidget* widget = qtw::W(control);
    const QPoint middle = widget->rect().center();
    // QTest hands the event to exactly the widget it is given, so the child lying under the middle
    // has to be looked up here. Without one, the control takes the click itself.
    QWidget* target = widget->childAt(middle);
    if (target == nullptr) target = widget;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(widget, middle));
  }

  void ClickTab(TPageControl* pages, int index) override {
    // The cast is unchecked: it holds only while the page control is built on a QTabWidget.
    QTabBar* bar = static_cast<QTabWidget*>(qtw::W(pages))->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }

  std::vector<std::string> ShownPageLines(TPageControl* pages) override {
    std::vector<std::string> lines;
    for (QPlainTextEdit* box : qtw::W(pages)->findChildren<QPlainTextEdit*>()) {
      // Boxes on pages that are not in front count as invisible, which leaves the lines of the
      // current page.
      if (!box->isVisible()) continue;
      const QTextDocument* document = box->document();
      for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Lays the block out, as showing it does.
        document->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
          // A block is a whole paragraph and may wrap, so each visual line is cut out by its own
          // range: "abcdef" wrapped after three characters gives "abc" and "def".
          const QTextLine line = layout->lineAt(i);
          lines.push_back(block.text().mid(line.textStart(), line.textLength()).toStdString());
        }
      }
    }
    return lines;
  }

  void Press(TForm* form, const KeyPress& key) override {
    Qt::KeyboardModifiers modifiers;
    if (key.alt) modifiers |= Qt::AltModifier;
    if (key.shift) modifiers |= Qt::ShiftModifier;
    // With nothing focused in the form, the key goes to the form itself, so keys it handles as a
    // whole still arrive.
    QWidget* target = qtw::W(form)->focusWidget();
    if (target == nullptr) target = qtw::W(form);
    QTest::keyClick(target, QtKey(key), modifiers);
  }

  void Type(TForm* form, const std::string& text) override {
    QWidget* target = qtw::W(form)->focusWidget();
    if (target == nullptr) target = qtw::W(form);
    QTest::keyClicks(target, QString::fromStdString(text));
  }

  void Paste(TEdit* edit, const std::string& text) override {
    // This replaces the contents of the application's clipboard and does not restore them. Ctrl+V
    // then goes to the edit box itself, whichever control has the focus.
    QApplication::clipboard()->setText(QString::fromStdString(text));
    QTest::keyClick(qtw::W(edit), Qt::Key_V, Qt::ControlModifier);
  }

  void Pump() override { Application->ProcessMessages(); }
};

}  // namespace

std::unique_ptr<FormsDriver> MakeDriver() { return std::make_unique<QtDriver>(); }

}  // namespace quorvel::forms::test
