/*
 * Sends synthetic keys and clicks to the Qt widgets behind the form controls, then checks what the
 * controls and widgets report. Each test builds its controls with new on a local form and never
 * deletes them itself. The helpers in qtw give the Qt object behind a control, so a test can act
 * on the Qt side and read the result through the control, or the other way round. Tests that send
 * input show the form with ShowActive first, and the menu tests pump events until their handlers
 * have run.
 */
#include "forms/tbevel.h"
#include "forms/tcheckbox.h"
#include "forms/tlabel.h"
#include "forms/tmainmenu.h"
#include "forms/tmemo.h"
#include "forms/tradiogroup.h"
#include "testsupport.h"
#include "support/qtwidgets.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QFontDatabase>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel::forms {
namespace {

TEST(MainMenu, ItemsRunTheirCommandsWithTheItemAsSender) {
  TForm form(nullptr);
  auto* menu = new TMainMenu(&form);
  auto* file = new TMenuItem(menu, "&File");
  auto* exit = new TMenuItem(file, "E&xit");
  auto* help = new TMenuItem(menu, "&Help");  // a command on the bar itself
  std::vector<TObject*> senders;
  exit->OnClick = [&](TObject* s) { senders.push_back(s); };
  help->OnClick = [&](TObject* s) { senders.push_back(s); };
  ASSERT_TRUE(test::ShowActive(&form));

  // Fires the action directly, without opening the File menu; the next line goes through the
  // keyboard, where Alt+H is the mnemonic marked in "&Help".
  qtw::W(exit)->trigger();
  QTest::keyClick(qtw::W(qtw::W(qtw::W(form))), Qt::Key_H, Qt::AltModifier);
  EXPECT_TRUE(test::PumpUntil([&] { return senders.size() == 2; }));
  // Compares order as well as identity: exit was triggered first, so it must come first.
  EXPECT_EQ(senders, (std::vector<TObject*>{exit, help}));
  EXPECT_EQ(qtw::W(menu)->actions().size(), 2);
  EXPECT_EQ(file->Items(), (std::vector<TMenuItem*>{exit}));
  // An item with children opens a submenu; Help has none, which lets it act as a command on the
  // bar.
  EXPECT_NE(qtw::W(file)->menu(), nullptr);
  EXPECT_EQ(qtw::W(help)->menu(), nullptr);
}

TEST(MainMenu, ClickOfTheBarCommandRunsIt) {
  TForm form(nullptr);
  form.SetClientSize(300, 100);
  auto* menu = new TMainMenu(&form);
  new TMenuItem(menu, "&Setup");
  auto* help = new TMenuItem(menu, "&Help");
  int clicks = 0;
  help->OnClick = [&](TObject*) { ++clicks; };
  ASSERT_TRUE(test::ShowActive(&form));
  // The rectangle is in the menu bar's own coordinates, as mouseClick expects, and is read after
  // the form is shown so that the bar has been laid out.
  const QRect place = qtw::W(menu)->actionGeometry(qtw::W(help));
  QTest::mouseClick(qtw::W(menu), Qt::LeftButton, {}, place.center());
  EXPECT_TRUE(test::PumpUntil([&] { return clicks == 1; }));
}

class RadioGroupTest : public ::testing::Test {
protected:
  void SetUp() override {
    group_ = new TRadioGroup(&form_);
    group_->SetCaption("Select Color:");
    group_->SetBounds(80, 80, 129, 89);
    group_->SetItems({"Flashing Red", "Yellow/Amber", "Green"});
    // Chosen before a test attaches OnClick, so this choice never enters a click count.
    group_->SetItemIndex(0);
  }
  TForm form_{nullptr};
  TRadioGroup* group_ = nullptr;
};

TEST_F(RadioGroupTest, ItemIndexFollowsClicksAndArrowKeys) {
  ASSERT_TRUE(test::ShowActive(&form_));
  EXPECT_EQ(group_->ItemIndex(), 0);
  QTest::mouseClick(qtw::ItemOf(group_, 2), Qt::LeftButton);
  EXPECT_EQ(group_->ItemIndex(), 2);
  QTest::keyClick(qtw::ItemOf(group_, 2), Qt::Key_Up);
  EXPECT_EQ(group_->ItemIndex(), 1);
  // -1 means no item is chosen; setting 1 afterwards shows that a cleared group accepts a choice
  // again.
  group_->SetItemIndex(-1);
  EXPECT_EQ(group_->ItemIndex(), -1);
  group_->SetItemIndex(1);
  EXPECT_EQ(group_->ItemIndex(), 1);
}

// The arrow keys go round the group, choosing the item they reach; each
// choice is reported as a click.
TEST_F(RadioGroupTest, ArrowKeysWrapAtTheEndsAndChooseTheItem) {
  int clicks = 0;
  group_->OnClick = [&](TObject*) { ++clicks; };
  ASSERT_TRUE(test::ShowActive(&form_));
  // Item 0 is already chosen, so focusing it must not count as a click: the first key press
  // expects a total of exactly one.
  qtw::ItemOf(group_, 0)->setFocus();
  struct Step {
    Qt::Key key;
    int expected;
  };
  // From item 0, Up wraps to 2, Down wraps back to 0, and Down goes on to 1. Right and Left act
  // like Down and Up: 2, 0, then 2 again.
  const Step kSteps[] = {{Qt::Key_Up, 2}, {Qt::Key_Down, 0}, {Qt::Key_Down, 1},
                         {Qt::Key_Right, 2}, {Qt::Key_Right, 0}, {Qt::Key_Left, 2}};
  int done = 0;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(done);
    // The key goes to whichever item has focus now, so each step starts where the last one ended.
    QTest::keyClick(QApplication::focusWidget(), step.key);
    EXPECT_EQ(group_->ItemIndex(), step.expected);
    EXPECT_EQ(group_->FocusedItem(), step.expected);
    EXPECT_EQ(clicks, ++done);
  }
}

TEST_F(RadioGroupTest, ItemsShareTheHeightBelowTheCaptionEvenly) {
  const int text_height = QFontMetrics(qtw::W(group_)->font()).height();
  // With a text height of 13, for example, 89 - 13 - 5 leaves 71 pixels: 23 for each item and 2
  // over. Half of the remainder goes above the first item, giving tops of 15, 38 and 61. The
  // height is measured because it depends on the installed font.
  const int usable = 89 - text_height - 5;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QRect item = qtw::ItemOf(group_, i)->geometry();
    EXPECT_EQ(item.height(), usable / 3);
    EXPECT_EQ(item.top(), text_height + 1 + (usable % 3) / 2 + i * (usable / 3));
    EXPECT_EQ(item.left(), 8);
  }
}

// The group is one tab stop, held by the chosen item.
TEST_F(RadioGroupTest, TabReachesOnlyTheChosenItem) {
  group_->SetItemIndex(1);
  std::vector<bool> tab_stops;
  for (int i = 0; i < 3; ++i) tab_stops.push_back(qtw::ItemOf(group_, i)->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(tab_stops, (std::vector<bool>{false, true, false}));
  ASSERT_TRUE(test::ShowActive(&form_));
  // Focus given to the group itself must land on the chosen item, not on the first one.
  qtw::W(group_)->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), qtw::ItemOf(group_, 1));
}

TEST(Memo, KeepsTheLinesExactlyAndCannotBeChangedButCopied) {
  TForm form(nullptr);
  auto* memo = new TMemo(&form);
  memo->SetBounds(24, 16, 200, 60);
  // Leading spaces, an empty line and trailing spaces are the parts a text widget could easily
  // lose.
  const std::vector<std::string> lines = {"   -  Select the Alarm Settings.", "", "end  ", "x"};
  memo->SetLines(lines);
  EXPECT_EQ(memo->Lines(), lines);
  ASSERT_TRUE(test::ShowActive(&form));
  qtw::W(memo)->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), qtw::W(memo));
  QTest::keyClicks(qtw::W(memo), "typed");
  // The caret is still at the start, so in an editable memo Delete would have a character to
  // remove.
  QTest::keyClick(qtw::W(memo), Qt::Key_Delete);
  EXPECT_EQ(memo->Lines(), lines);
  QTest::keyClick(qtw::W(memo), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(qtw::W(memo), Qt::Key_C, Qt::ControlModifier);
  // Lines are joined by a newline with none after the last; the empty line shows as two newlines
  // in a row.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "   -  Select the Alarm Settings.\n\nend  \nx");
}

TEST(Memo, CaretMovesAndScrollsHiddenTextIntoView) {
  TForm form(nullptr);
  auto* memo = new TMemo(&form);
  memo->SetBounds(0, 0, 200, 40);
  std::vector<std::string> lines;
  for (int i = 0; i < 30; ++i) lines.push_back("line " + std::to_string(i));
  memo->SetLines(lines);
  ASSERT_TRUE(test::ShowActive(&form));
  qtw::W(memo)->setFocus();
  // The bar is hidden, yet its value still gives the scroll position, which the last check reads.
  EXPECT_FALSE(qtw::W(memo)->verticalScrollBar()->isVisible());
  EXPECT_EQ(qtw::W(memo)->textCursor().position(), 0);
  // Down moves by displayed line; these lines are too short to wrap, so 20 presses reach block 20.
  for (int i = 0; i < 20; ++i) QTest::keyClick(qtw::W(memo), Qt::Key_Down);
  EXPECT_EQ(qtw::W(memo)->textCursor().blockNumber(), 20);
  EXPECT_GT(qtw::W(memo)->verticalScrollBar()->value(), 0);
}

TEST(Memo, WrapsAtTheRightEdge) {
  TForm form(nullptr);
  auto* memo = new TMemo(&form);
  memo->SetBounds(0, 0, 120, 200);
  memo->SetLines({"a line far too long for a box of one hundred and twenty pixels"});
  form.Show();
  // The one long line is a single text block; wrapping splits it into several layout lines inside
  // that block, each of which must fit the viewport.
  const QTextLayout* layout = qtw::W(memo)->document()->firstBlock().layout();
  ASSERT_GT(layout->lineCount(), 1);
  for (int i = 0; i < layout->lineCount(); ++i) {
    EXPECT_LE(layout->lineAt(i).naturalTextWidth(), qtw::W(memo)->viewport()->width());
  }
}

TEST(Controls, LabelsAndBevelsTakeNoInput) {
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  label->SetCaption("Level:");
  auto* bevel = new TBevel(&form);
  EXPECT_EQ(qtw::W(label)->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(qtw::W(bevel)->focusPolicy(), Qt::NoFocus);
  // Mouse events pass through the bevel to whatever lies beneath it.
  EXPECT_TRUE(qtw::W(bevel)->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(label->Caption(), "Level:");
  EXPECT_FALSE(label->WordWrap());
}

TEST(Controls, CheckBoxCheckedFollowsClicks) {
  TForm form(nullptr);
  auto* box = new TCheckBox(&form);
  box->SetCaption("Enable Color Trigger (if equipped)");
  box->SetBounds(80, 176, 201, 17);
  ASSERT_TRUE(test::ShowActive(&form));
  EXPECT_FALSE(box->Checked());
  // The box is 201 pixels wide, so x = 190 is still inside it: the whole control toggles, not just
  // the mark and its caption.
  QTest::mouseClick(qtw::W(box), Qt::LeftButton, {}, QPoint(190, 8));  // right of the text
  EXPECT_TRUE(box->Checked());
  QTest::keyClick(qtw::W(box), Qt::Key_Space);
  EXPECT_FALSE(box->Checked());
}

TEST(Controls, FontNameHeightBoldAndColorApply) {
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  // Fields left out, such as the font name, keep the defaults of TFont.
  label->SetFont(TFont{.height_px = 16, .bold = true, .color = clRed});
  EXPECT_EQ(qtw::W(label)->font().pixelSize(), 16);
  EXPECT_TRUE(qtw::W(label)->font().bold());
  EXPECT_EQ(qtw::W(label)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  // MS Sans Serif from fonts-wine; its bold from Liberation Sans.
  if (QFontDatabase::families().contains("MS Sans Serif")) {
    // QFontInfo reports the font actually matched, while QFont holds only the request, so the
    // check makes sense only where the family is installed.
    EXPECT_EQ(QFontInfo(forms::qt::ToQFont(TFont{})).family(), "MS Sans Serif");
  }
  if (QFontDatabase::families().contains("Liberation Sans")) {
    EXPECT_EQ(QFontInfo(qtw::W(label)->font()).family(), "Liberation Sans");
    EXPECT_TRUE(QFontInfo(qtw::W(label)->font()).bold());
  }
}

}  // namespace
}  // namespace quorvel::forms
