// The main window and the wait window as laid out: every control's place,
// size, caption and tab order against one table, the fonts that differ from
// the window's, the menu bar, and the windows' own properties.
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QRadioButton>

#include <algorithm>
#include <string>
#include <vector>

#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tedit.h"
#include "forms/tlabel.h"
#include "forms/tmainmenu.h"
#include "forms/tradiogroup.h"
#include "main_fixture.h"
#include "ui/main.h"
#include "ui/wait_u.h"
#include "support/qtwidgets.h"

namespace quorvel::ui::test {
namespace {

// One expected control. The place is relative to the client area, the widget's parent, so the menu
// bar's height is not in it. The widget still belongs to the main window.
struct ControlRow {
  const char* name;
  QWidget* widget;
  std::string caption;  // the text shown; items joined by '|' for a radio group
  int left, top, width, height;
  int tab_order;  // -1: takes no focus
};

// Joins a group's caption and items into one string, with a colon of its own between them. The
// caption "Select Color:" with its three items gives "Select Color::Flashing
// Red|Yellow/Amber|Green", hence the double colon in the table.
std::string ItemsOf(const forms::TRadioGroup* group) {
  std::string items;
  for (int i = 0; i < group->ItemCount(); ++i) {
    items += (i ? "|" : "") + qtw::ItemOf(group, i)->text().toStdString();
  }
  return group->Caption() + ":" + items;
}

TEST_F(MainWindowTest, ControlsSitWhereTheTableSays) {
  const Tmain& m = *main;
  const std::vector<ControlRow> kTable = {
      {"Edit1", qtw::W(m.Edit1), "", 80, 9, 57, 21, 0},
      {"Send", qtw::W(m.Send), "Send &Minimum", 136, 8, 89, 25, 1},
      {"Edit2", qtw::W(m.Edit2), "", 80, 41, 57, 21, 2},
      {"Button1", qtw::W(m.Button1), "Send Ma&ximum", 136, 40, 89, 25, 3},
      {"RadioGroup1", qtw::W(m.RadioGroup1), "Select Color::Flashing Red|Yellow/Amber|Green", 80, 80, 129,
       89, 5},
      {"RadioGroup2", qtw::W(m.RadioGroup2), "Which Set (2 are allowed)::1|2", 224, 80, 145, 89, 6},
      {"CheckBox1", qtw::W(m.CheckBox1), "Enable Color Trigger (if equipped)", 80, 176, 201, 17, 7},
      {"Label3", qtw::W(m.Label3), "Level:", 8, 200, 29, 13, -1},
      {"Label4", qtw::W(m.Label4), "Low:", 48, 200, 23, 13, -1},
      {"Edit3", qtw::W(m.Edit3), "", 80, 201, 57, 21, 8},
      {"Label5", qtw::W(m.Label5), "High:", 144, 200, 25, 13, -1},
      {"Edit4", qtw::W(m.Edit4), "", 176, 201, 57, 21, 9},
      {"Button3", qtw::W(m.Button3), "Send Color Trigger and Levels", 248, 200, 161, 25, 10},
      {"Button2", qtw::W(m.Button2), "Send &Alarm Value", 24, 264, 233, 25, 4},
      {"Label1", qtw::W(m.Label1),
       "NOTE: YOUR PRODUCT MAY NOT HAVE THIS ALARM FEATURE. REFER TO THE DOCUMENTATION TO FIND "
       "THIS INFORMATION.",
       24, 296, 385, 57, -1},
      {"Label2", qtw::W(m.Label2), "", 32, 376, 369, 25, -1},
  };
  // One slot for each tab order from 0 to 10, since the table's rows are not in that order:
  // Button2 stands near the end but has 4. A number that no row fills leaves a null, which the
  // walk below cannot produce, so the comparison of the two lists fails; at() throws for a number
  // past 10.
  std::vector<QWidget*> by_tab_order(11, nullptr);
  for (const ControlRow& row : kTable) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.widget->parentWidget(), qtw::ClientOf(&m));
    EXPECT_EQ(row.widget->geometry(), QRect(row.left, row.top, row.width, row.height));
    std::string caption;
    // The kind of control decides how its text is read. A control that fits none of the five kinds
    // leaves caption empty and passes only where the table expects no text.
    if (auto* edit = dynamic_cast<forms::TEdit*>(forms::qt::ControlOf(row.widget))) caption = edit->Text();
    if (auto* button = dynamic_cast<forms::TButton*>(forms::qt::ControlOf(row.widget))) caption = button->Caption();
    if (auto* box = dynamic_cast<forms::TCheckBox*>(forms::qt::ControlOf(row.widget))) caption = box->Caption();
    if (auto* label = dynamic_cast<forms::TLabel*>(forms::qt::ControlOf(row.widget))) caption = label->Caption();
    if (auto* group = dynamic_cast<forms::TRadioGroup*>(forms::qt::ControlOf(row.widget))) caption = ItemsOf(group);
    EXPECT_EQ(caption, row.caption);
    if (row.tab_order < 0) {
      EXPECT_EQ(row.widget->focusPolicy(), Qt::NoFocus);
    } else {
      by_tab_order.at(static_cast<std::size_t>(row.tab_order)) = row.widget;
    }
  }
  // The focus chain visits the focusable controls in their tab order.
  std::vector<QWidget*> chain;
  // Qt's focus chain is a ring through the window's widgets, so the walk starts at Edit1, tab
  // order 0, and ends when it comes round to it again. The condition stands at the end of the loop
  // because the start is also the stop.
  QWidget* w = qtw::W(m.Edit1);
  do {
    // Keeps only the table's focusable controls; the chain also holds widgets such as the labels
    // and the radio buttons inside the groups. The second search drops repeats.
    if (std::find(by_tab_order.begin(), by_tab_order.end(), w) != by_tab_order.end() &&
        std::find(chain.begin(), chain.end(), w) == chain.end()) {
      chain.push_back(w);
    }
    w = w->nextInFocusChain();
  } while (w != qtw::W(m.Edit1));
  EXPECT_EQ(chain, by_tab_order);
  // Keyboard focus needs an active window, which is why SetUp activates the main window and then
  // runs the messages.
  EXPECT_EQ(QApplication::focusWidget(), qtw::W(m.Edit1));
}

TEST_F(MainWindowTest, LabelsHaveTheirOwnFontsAndWrapping) {
  const QFont window_font = qtw::W(main)->font();
  // pixelSize() is -1 for a font set in points, so this also shows that the size is given in
  // pixels.
  EXPECT_EQ(window_font.pixelSize(), 11);
  EXPECT_FALSE(window_font.bold());
  EXPECT_TRUE(qtw::W(main->Label1)->font().bold());
  EXPECT_EQ(qtw::W(main->Label1)->font().pixelSize(), 11);
  EXPECT_TRUE(main->Label1->WordWrap());
  EXPECT_TRUE(qtw::W(main->Label2)->font().bold());
  EXPECT_EQ(qtw::W(main->Label2)->font().pixelSize(), 16);
  EXPECT_FALSE(main->Label2->WordWrap());
  EXPECT_EQ(qtw::W(main->Label2)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  for (QWidget* plain : std::initializer_list<QWidget*>{qtw::W(main->Send), qtw::W(main->Label3), qtw::W(main->Edit1)}) {
    EXPECT_FALSE(plain->font().bold());
    EXPECT_EQ(plain->font().pixelSize(), 11);
  }
}

TEST_F(MainWindowTest, MenuBarHoldsFileSetupAndHelp) {
  std::vector<std::string> bar;
  for (QAction* a : qtw::W(main->Menu())->actions()) bar.push_back(a->text().toStdString());
  EXPECT_EQ(bar, (std::vector<std::string>{"&File", "&Setup", "&Help"}));
  auto captions = [](const forms::TMenuItem* item) {
    std::vector<std::string> out;
    for (const forms::TMenuItem* sub : item->Items()) out.push_back(sub->Caption());
    return out;
  };
  EXPECT_EQ(captions(main->File1), (std::vector<std::string>{"E&xit"}));
  EXPECT_EQ(captions(main->Setup1),
            (std::vector<std::string>{"&Communications Setup", "&Alarm Settings"}));
  // Help has no submenu: the bar item is itself the command, and the menu test clicks it directly.
  EXPECT_TRUE(main->Help1->Items().empty());
}

TEST_F(MainWindowTest, MainWindowHasItsCaptionPlaceAndOuterSize) {
  EXPECT_EQ(main->Caption(), "Quorvel Version 3.0 for Tessik");
  EXPECT_EQ(qtw::W(main)->windowTitle().toStdString(), "Quorvel Version 3.0 for Tessik");
  EXPECT_EQ(main->BorderStyle(), forms::bsSizeable);
  EXPECT_TRUE(qtw::W(main)->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(qtw::W(main)->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(qtw::W(main)->pos(), QPoint(605, 242));
  const QMargins frame = qtw::Margins(main->OuterMargins());
  // QWidget's pos() includes the window frame, width() and height() do not, so the margins are
  // added to get the outer 474 by 471.
  EXPECT_EQ(qtw::W(main)->width() + frame.left() + frame.right(), 474);
  EXPECT_EQ(qtw::W(main)->height() + frame.top() + frame.bottom(), 471);
  // The client area starts below the menu bar.
  EXPECT_EQ(qtw::ClientOf(main)->y(), qtw::W(main->Menu())->height());
  EXPECT_EQ(qtw::ClientOf(main)->y() + qtw::ClientOf(main)->height(), qtw::W(main)->height());
}

TEST_F(MainWindowTest, WaitWindowIsBorderlessAndCentered) {
  frmWait->Show();
  EXPECT_EQ(frmWait->Caption(), "Wait...");
  EXPECT_EQ(frmWait->BorderStyle(), forms::bsNone);
  EXPECT_TRUE(qtw::W(frmWait)->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(frmWait->ClientWidth(), 284);
  EXPECT_EQ(frmWait->ClientHeight(), 74);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // center() works in whole pixels: a width of 284 from x = 100 ends at 383 and gives 241, not
  // 241.5. The comparison is therefore exact only to the pixel.
  EXPECT_EQ(qtw::W(frmWait)->geometry().center(), screen.center());
  EXPECT_EQ(frmWait->Label1->Caption(), "Please Wait...");
  EXPECT_EQ(qtw::W(frmWait->Label1)->geometry(), QRect(80, 24, 128, 24));
  EXPECT_TRUE(qtw::W(frmWait->Label1)->font().bold());
  EXPECT_EQ(qtw::W(frmWait->Label1)->font().pixelSize(), 19);
  frmWait->Hide();
}

}  // namespace
}  // namespace quorvel::ui::test
