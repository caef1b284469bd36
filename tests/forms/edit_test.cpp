/*
 * Checks the edit box from both sides: keys and pastes go to the Qt widget, and the results are
 * read back through TEdit. The cases cover how the length limit treats typed, pasted and assigned
 * text, when a change is reported, and how 8-bit text maps to Qt's Unicode. The fixture gives each
 * test a fresh active form with a focused edit box. Text longer than the limit may stand, but
 * typing adds nothing until the length has dropped below it.
 */
#include "forms/tedit.h"

#include "testsupport.h"
#include "support/qtwidgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel::forms {
namespace {

class EditTest : public ::testing::Test {
protected:
  void SetUp() override {
    form_ = std::make_unique<TForm>(nullptr);
    edit_ = new TEdit(form_.get());
    edit_->SetBounds(8, 8, 120, 21);
    ASSERT_TRUE(test::ShowActive(form_.get()));
    qtw::W(edit_)->setFocus();
  }

  void Paste(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(qtw::W(edit_), Qt::Key_V, Qt::ControlModifier);
  }

  // The form is passed to the edit box as its owner, so edit_ is a bare pointer that is not
  // deleted here.
  std::unique_ptr<TForm> form_;
  TEdit* edit_ = nullptr;
};

TEST_F(EditTest, MaxLengthNeverShortensTextAlreadyInTheBox) {
  edit_->SetText("0123456789");
  edit_->SetMaxLength(8);
  EXPECT_EQ(edit_->Text(), "0123456789");
  EXPECT_EQ(edit_->MaxLength(), 8);
  // Nothing more goes in until the box holds fewer than 8 characters.
  qtw::W(edit_)->end(false);
  QTest::keyClick(qtw::W(edit_), Qt::Key_A);
  EXPECT_EQ(edit_->Text(), "0123456789");
  // Ten characters become nine, still over the limit, so the A is refused. At exactly eight it is
  // refused too, and only at seven does it fit.
  QTest::keyClick(qtw::W(edit_), Qt::Key_Backspace);
  QTest::keyClick(qtw::W(edit_), Qt::Key_A);
  EXPECT_EQ(edit_->Text(), "012345678");
  QTest::keyClick(qtw::W(edit_), Qt::Key_Backspace);
  QTest::keyClick(qtw::W(edit_), Qt::Key_A);
  EXPECT_EQ(edit_->Text(), "01234567");
  QTest::keyClick(qtw::W(edit_), Qt::Key_Backspace);
  QTest::keyClick(qtw::W(edit_), Qt::Key_A);
  EXPECT_EQ(edit_->Text(), "0123456a");
}

TEST_F(EditTest, SetTextIsNotLimited) {
  edit_->SetMaxLength(8);
  edit_->SetText("abcdefghijkl");
  EXPECT_EQ(edit_->Text(), "abcdefghijkl");
}

TEST_F(EditTest, NinthTypedCharacterIsRefused) {
  edit_->SetMaxLength(8);
  QTest::keyClicks(qtw::W(edit_), "123456789");
  EXPECT_EQ(edit_->Text(), "12345678");
}

TEST_F(EditTest, PasteIsCutToWhatFits) {
  struct Case {
    const char* before;
    const char* pasted;
    const char* after;
  };
  // The room is 8 minus what the box holds: "12345" leaves three places, so "abc" goes in and
  // "defgh" is dropped.
  const Case kCases[] = {
      {"", "abcdefghij", "abcdefgh"},
      {"12345", "abcdefgh", "12345abc"},
      {"1234567", "xy", "1234567x"},
      {"12345678", "z", "12345678"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.before + std::string(" + ") + c.pasted);
    // Puts the limit back to 0 so that each row starts from the same state and not from the 8 set
    // by the row before.
    edit_->SetMaxLength(0);
    edit_->SetText(c.before);
    edit_->SetMaxLength(8);
    qtw::W(edit_)->end(false);
    Paste(QString::fromLatin1(c.pasted));
    EXPECT_EQ(edit_->Text(), c.after);
  }
}

// The value boxes take their limit in their change handler: a first paste
// longer than the limit stays whole.
TEST_F(EditTest, LimitSetByTheChangeHandlerKeepsAFirstLongPaste) {
  // The handler runs after the paste has gone in, so the limit arrives when ten characters already
  // stand. They stay, and the X that follows is refused.
  edit_->OnChange = [](TObject* sender) { static_cast<TEdit*>(sender)->SetMaxLength(8); };
  Paste("0123456789");
  EXPECT_EQ(edit_->Text(), "0123456789");
  QTest::keyClick(qtw::W(edit_), Qt::Key_X);
  EXPECT_EQ(edit_->Text(), "0123456789");
}

// One selection runs backward and one forward. Restoring only the start and the length would lose
// which end the cursor is on and fail the backward one.
TEST_F(EditTest, CursorAndSelectionSurviveAChangeOfTheQtLimit) {
  edit_->SetText("0123456789");
  qtw::W(edit_)->setSelection(6, -4);  // "2345", cursor at 2
  edit_->SetMaxLength(8);      // Qt's limit goes from none to 10
  EXPECT_EQ(qtw::W(edit_)->selectedText(), "2345");
  EXPECT_EQ(qtw::W(edit_)->cursorPosition(), 2);

  qtw::W(edit_)->setSelection(1, 3);  // cursor at 4
  edit_->SetMaxLength(9);
  EXPECT_EQ(qtw::W(edit_)->selectedText(), "123");
  EXPECT_EQ(qtw::W(edit_)->cursorPosition(), 4);
}

TEST_F(EditTest, DeletingInTheMiddleOfALongTextKeepsTheCaretThere) {
  edit_->SetText("abcdefghij");
  edit_->SetMaxLength(8);
  qtw::W(edit_)->setCursorPosition(5);
  QTest::keyClick(qtw::W(edit_), Qt::Key_Backspace);  // Qt's limit shrinks to 9
  EXPECT_EQ(edit_->Text(), "abcdfghij");
  EXPECT_EQ(qtw::W(edit_)->cursorPosition(), 4);
  QTest::keyClick(qtw::W(edit_), Qt::Key_Backspace);
  QTest::keyClick(qtw::W(edit_), Qt::Key_Backspace);  // 7 left: one more fits
  // The three Backspaces took e, d and c, leaving "abfghij" with the caret at 2. X makes eight
  // characters, so Y is refused and the caret stops at 3.
  QTest::keyClicks(qtw::W(edit_), "XY");
  EXPECT_EQ(edit_->Text(), "abXfghij");
  EXPECT_EQ(qtw::W(edit_)->cursorPosition(), 3);
}

TEST_F(EditTest, OnChangeAfterEveryChangeWithTheBoxAsSender) {
  std::vector<std::string> seen;
  edit_->OnChange = [&](TObject* sender) {
    ASSERT_EQ(sender, edit_);
    seen.push_back(static_cast<TEdit*>(sender)->Text());
  };
  QTest::keyClicks(qtw::W(edit_), "ab");
  edit_->SetText("xyz");
  edit_->SetText("xyz");  // no change, no event
  QTest::keyClick(qtw::W(edit_), Qt::Key_Backspace);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "xyz", "xy"}));
}

TEST(Latin1, OneBytePerCharacterAndQuestionMarkForTheRest) {
  struct Case {
    const char16_t* text;
    std::string bytes;
  };
  const Case kCases[] = {
      {u"4000", "4000"},
      {u" -1.5", " -1.5"},
      {u"\u00e9\u00ff\u00a0", "\xe9\xff\xa0"},
      {u"1\u20ac2", "1?2"},           // euro sign: not in Latin-1
      {u"a\U0001F600b", "a?b"},       // one '?' for a character outside the BMP
      {u"", ""},
  };
  for (const Case& c : kCases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(qt::ToAnsi(text), c.bytes);
  }
  EXPECT_EQ(qt::FromAnsi("\xe9t\xe9"), QString::fromUtf16(u"\u00e9t\u00e9"));
}

TEST_F(EditTest, TextRoundTripsTheEightBitCodePage) {
  edit_->SetText("caf\xe9");
  EXPECT_EQ(qtw::W(edit_)->text(), QString::fromUtf16(u"caf\u00e9"));
  EXPECT_EQ(edit_->Text(), "caf\xe9");
  // Reading back is lossy: the omega has no Latin-1 byte and comes out as a question mark.
  qtw::W(edit_)->setText(QString::fromUtf16(u"\u03a9=1"));
  EXPECT_EQ(edit_->Text(), "?=1");
}

}  // namespace
}  // namespace quorvel::forms
