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

namespace quorvel::ui::test {
namespace {

struct ControlRow {
  const char* name;
  QWidget* widget;
  std::string caption;  // the text shown; items joined by '|' for a radio group
  int left, top, width, height;
  int tab_order;  // -1: takes no focus
};

std::string ItemsOf(const forms::TRadioGroup* group) {
  std::string items;
  for (int i = 0; i < group->ItemCount(); ++i) {
    items += (i ? "|" : "") + group->Item(i)->text().toStdString();
  }
  return group->Caption() + ":" + items;
}

TEST_F(MainWindowTest, ControlsSitWhereTheTableSays) {
  const Tmain& m = *main;
  const std::vector<ControlRow> kTable = {
      {"Edit1", m.Edit1, "", 80, 9, 57, 21, 0},
      {"Send", m.Send, "Send &Minimum", 136, 8, 89, 25, 1},
      {"Edit2", m.Edit2, "", 80, 41, 57, 21, 2},
      {"Button1", m.Button1, "Send Ma&ximum", 136, 40, 89, 25, 3},
      {"RadioGroup1", m.RadioGroup1, "Select Color::Flashing Red|Yellow/Amber|Green", 80, 80, 129,
       89, 5},
      {"RadioGroup2", m.RadioGroup2, "Which Set (2 are allowed)::1|2", 224, 80, 145, 89, 6},
      {"CheckBox1", m.CheckBox1, "Enable Color Trigger (if equipped)", 80, 176, 201, 17, 7},
      {"Label3", m.Label3, "Level:", 8, 200, 29, 13, -1},
      {"Label4", m.Label4, "Low:", 48, 200, 23, 13, -1},
      {"Edit3", m.Edit3, "", 80, 201, 57, 21, 8},
      {"Label5", m.Label5, "High:", 144, 200, 25, 13, -1},
      {"Edit4", m.Edit4, "", 176, 201, 57, 21, 9},
      {"Button3", m.Button3, "Send Color Trigger and Levels", 248, 200, 161, 25, 10},
      {"Button2", m.Button2, "Send &Alarm Value", 24, 264, 233, 25, 4},
      {"Label1", m.Label1,
       "NOTE: YOUR PRODUCT MAY NOT HAVE THIS ALARM FEATURE. REFER TO THE DOCUMENTATION TO FIND "
       "THIS INFORMATION.",
       24, 296, 385, 57, -1},
      {"Label2", m.Label2, "", 32, 376, 369, 25, -1},
  };
  std::vector<QWidget*> by_tab_order(11, nullptr);
  for (const ControlRow& row : kTable) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.widget->parentWidget(), m.Client());
    EXPECT_EQ(row.widget->geometry(), QRect(row.left, row.top, row.width, row.height));
    std::string caption;
    if (auto* edit = dynamic_cast<forms::TEdit*>(row.widget)) caption = edit->Text();
    if (auto* button = dynamic_cast<forms::TButton*>(row.widget)) caption = button->Caption();
    if (auto* box = dynamic_cast<forms::TCheckBox*>(row.widget)) caption = box->Caption();
    if (auto* label = dynamic_cast<forms::TLabel*>(row.widget)) caption = label->Caption();
    if (auto* group = dynamic_cast<forms::TRadioGroup*>(row.widget)) caption = ItemsOf(group);
    EXPECT_EQ(caption, row.caption);
    if (row.tab_order < 0) {
      EXPECT_EQ(row.widget->focusPolicy(), Qt::NoFocus);
    } else {
      by_tab_order.at(static_cast<std::size_t>(row.tab_order)) = row.widget;
    }
  }
  // The focus chain visits the focusable controls in their tab order.
  std::vector<QWidget*> chain;
  QWidget* w = m.Edit1;
  do {
    if (std::find(by_tab_order.begin(), by_tab_order.end(), w) != by_tab_order.end() &&
        std::find(chain.begin(), chain.end(), w) == chain.end()) {
      chain.push_back(w);
    }
    w = w->nextInFocusChain();
  } while (w != m.Edit1);
  EXPECT_EQ(chain, by_tab_order);
  EXPECT_EQ(QApplication::focusWidget(), m.Edit1);
}

TEST_F(MainWindowTest, LabelsHaveTheirOwnFontsAndWrapping) {
  const QFont window_font = main->font();
  EXPECT_EQ(window_font.pixelSize(), 11);
  EXPECT_FALSE(window_font.bold());
  EXPECT_TRUE(main->Label1->font().bold());
  EXPECT_EQ(main->Label1->font().pixelSize(), 11);
  EXPECT_TRUE(main->Label1->WordWrap());
  EXPECT_TRUE(main->Label2->font().bold());
  EXPECT_EQ(main->Label2->font().pixelSize(), 16);
  EXPECT_FALSE(main->Label2->WordWrap());
  EXPECT_EQ(main->Label2->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  for (QWidget* plain : std::initializer_list<QWidget*>{main->Send, main->Label3, main->Edit1}) {
    EXPECT_FALSE(plain->font().bold());
    EXPECT_EQ(plain->font().pixelSize(), 11);
  }
}

TEST_F(MainWindowTest, MenuBarHoldsFileSetupAndHelp) {
  std::vector<std::string> bar;
  for (QAction* a : main->Menu()->Bar()->actions()) bar.push_back(a->text().toStdString());
  EXPECT_EQ(bar, (std::vector<std::string>{"&File", "&Setup", "&Help"}));
  auto captions = [](const forms::TMenuItem* item) {
    std::vector<std::string> out;
    for (const forms::TMenuItem* sub : item->Items()) out.push_back(sub->Caption());
    return out;
  };
  EXPECT_EQ(captions(main->File1), (std::vector<std::string>{"E&xit"}));
  EXPECT_EQ(captions(main->Setup1),
            (std::vector<std::string>{"&Communications Setup", "&Alarm Settings"}));
  EXPECT_TRUE(main->Help1->Items().empty());
}

TEST_F(MainWindowTest, MainWindowHasItsCaptionPlaceAndOuterSize) {
  EXPECT_EQ(main->Caption(), "Quorvel Version 3.0 for Tessik");
  EXPECT_EQ(main->windowTitle().toStdString(), "Quorvel Version 3.0 for Tessik");
  EXPECT_EQ(main->BorderStyle(), forms::bsSizeable);
  EXPECT_TRUE(main->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(main->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(main->pos(), QPoint(605, 242));
  const QMargins frame = main->OuterMargins();
  EXPECT_EQ(main->width() + frame.left() + frame.right(), 474);
  EXPECT_EQ(main->height() + frame.top() + frame.bottom(), 471);
  // The client area starts below the menu bar.
  EXPECT_EQ(main->Client()->y(), main->Menu()->Bar()->height());
  EXPECT_EQ(main->Client()->y() + main->Client()->height(), main->height());
}

TEST_F(MainWindowTest, WaitWindowIsBorderlessAndCentered) {
  frmWait->Show();
  EXPECT_EQ(frmWait->Caption(), "Wait...");
  EXPECT_EQ(frmWait->BorderStyle(), forms::bsNone);
  EXPECT_TRUE(frmWait->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(frmWait->ClientWidth(), 284);
  EXPECT_EQ(frmWait->ClientHeight(), 74);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(frmWait->geometry().center(), screen.center());
  EXPECT_EQ(frmWait->Label1->Caption(), "Please Wait...");
  EXPECT_EQ(frmWait->Label1->geometry(), QRect(80, 24, 128, 24));
  EXPECT_TRUE(frmWait->Label1->font().bold());
  EXPECT_EQ(frmWait->Label1->font().pixelSize(), 19);
  frmWait->Hide();
}

}  // namespace
}  // namespace quorvel::ui::test
