// The windows' Win32 tests share one application object and the six
// windows, created as start-up creates them (made on screen only when a test
// shows them). Run under Wine by scripts/test-wine.sh, on an X display.
#include "forms/tapplication.h"
#include "ui/alarmdlg.h"
#include "ui/alarmhelpdlg.h"
#include "ui/commsdlg.h"
#include "ui/helpdlg.h"
#include "ui/main.h"
#include "ui/wait_u.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  quorvel::forms::TApplication app(argc, argv);
  quorvel::ui::main = app.CreateForm<quorvel::ui::Tmain>();
  quorvel::ui::comsetup = app.CreateForm<quorvel::ui::Tcomsetup>();
  quorvel::ui::Help = app.CreateForm<quorvel::ui::THelp>();
  quorvel::ui::alarms = app.CreateForm<quorvel::ui::Talarms>();
  quorvel::ui::alarmhelp = app.CreateForm<quorvel::ui::Talarmhelp>();
  quorvel::ui::frmWait = app.CreateForm<quorvel::ui::TfrmWait>();
  return RUN_ALL_TESTS();
}
