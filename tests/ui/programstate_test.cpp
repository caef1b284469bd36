// What the windows tell a crash report of their state: the port, the last
// frame on it, the alarm selection and the color choices.
#include <QTest>

#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tedit.h"
#include "forms/tradiogroup.h"
#include "main_fixture.h"
#include "ui/alarmdlg.h"
#include "ui/commsdlg.h"
#include "ui/main.h"
#include "ui/programstate.h"
#include "support/qtwidgets.h"

namespace quorvel::ui::test {
namespace {

TEST_F(MainWindowTest, ProgramStateAtStart) {
  EXPECT_EQ(DescribeProgramState(),
            "COM number chosen: 0 (none recorded yet: COM 1)\n"
            "Port: COM 1, closed\n"
            "Last frame sent (hex): (none yet)\n"
            "Alarm: not yet confirmed\n"
            "Color: item 1 (letter F), set 1, trigger not enabled\n");
}

TEST_F(MainWindowTest, ProgramStateAfterAFrameAndChoices) {
  main->Edit2->SetText("4000");
  QTest::mouseClick(qtw::W(main->Button1), Qt::LeftButton);
  ASSERT_EQ(WireSettled(), "\x02" "74000\x03");
  ComPortNumber = 1;
  AlarmNumber = 3;
  AlarmAction = 1;
  AlarmsEntered = 1;
  main->RadioGroup1->SetItemIndex(2);
  main->RadioGroup2->SetItemIndex(1);
  main->CheckBox1->SetChecked(true);
  EXPECT_EQ(DescribeProgramState(),
            "COM number chosen: 1\n"
            "Port: COM 1, open\n"
            "Last frame sent (hex): 02 37 34 30 30 30 03\n"
            "Alarm: alarm 3, above\n"
            "Color: item 3 (letter G), set 2, trigger enabled\n");
}

}  // namespace
}  // namespace quorvel::ui::test
