// What a screen reader reads of the six windows on Windows, read as it reads
// them: through oleacc (AccessibleObjectFromWindow), the name and role of
// every value box and text box, the status line, the labels that name boxes
// and each window (support/oleacc_win32.h: where annotations are refused,
// as under Wine, the proxies' own names only, the rest printed). The same
// rows as the Qt port's table (accessibility_test.cpp), with MSAA's roles.
#include "forms/tapplication.h"
#include "forms/tedit.h"
#include "forms/tform.h"
#include "forms/tlabel.h"
#include "forms/tmemo.h"
#include "forms/win32/native.h"
#include "support/oleacc_win32.h"
#include "ui/alarmdlg.h"
#include "ui/alarmhelpdlg.h"
#include "ui/commsdlg.h"
#include "ui/helpdlg.h"
#include "ui/main.h"
#include "ui/wait_u.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::ui::test {
namespace {

using forms::win32::FormHandle;
using forms::win32::Handle;

TEST(Win32WindowsAccessibility, EveryWindowReadThroughOleacc) {
  const std::vector<forms::TForm*> forms = {main, comsetup, Help, alarms, alarmhelp, frmWait};
  for (forms::TForm* form : forms) form->Show();
  // The loop's round that brings the annotation service up.
  forms::Application->ProcessMessages();

  const quorvel::test::AccessibleRow kRows[] = {
      {"Edit1", Handle(main->Edit1), L"Minimum", ROLE_SYSTEM_TEXT, true},
      {"Edit2", Handle(main->Edit2), L"Maximum", ROLE_SYSTEM_TEXT, true},
      {"Label4", Handle(main->Label4), L"Low:", ROLE_SYSTEM_STATICTEXT},
      {"Edit3", Handle(main->Edit3), L"Low", ROLE_SYSTEM_TEXT, true},
      {"Label5", Handle(main->Label5), L"High:", ROLE_SYSTEM_STATICTEXT},
      {"Edit4", Handle(main->Edit4), L"High", ROLE_SYSTEM_TEXT, true},
      {"status line", Handle(main->Label2), L"", ROLE_SYSTEM_ALERT},
      {"Help Label1", Handle(Help->Label1), L"COMPORT SETUP HELP", ROLE_SYSTEM_STATICTEXT},
      {"Help Memo1", Handle(Help->Memo1), L"COMPORT SETUP HELP", ROLE_SYSTEM_TEXT, true},
      {"Help Memo2", Handle(Help->Memo2), L"RECALIBRATION HELP", ROLE_SYSTEM_TEXT, true},
      {"alarmhelp Memo1", Handle(alarmhelp->Memo1), L"Alarm Help", ROLE_SYSTEM_TEXT, true},
      // The main window keeps the proxy's own role; the others are dialogs.
      {"main", FormHandle(main), L"Quorvel Version 3.0 for Tessik", ROLE_SYSTEM_CLIENT},
      {"comsetup", FormHandle(comsetup), L"Comport Setup", ROLE_SYSTEM_DIALOG},
      {"Help", FormHandle(Help), L"Help", ROLE_SYSTEM_DIALOG},
      {"alarms", FormHandle(alarms), L"Alarm Settings", ROLE_SYSTEM_DIALOG},
      {"alarmhelp", FormHandle(alarmhelp), L"Alarm Help", ROLE_SYSTEM_DIALOG},
      {"frmWait", FormHandle(frmWait), L"Wait...", ROLE_SYSTEM_DIALOG},
  };
  quorvel::test::ReportNotShown(quorvel::test::CheckAccessibleTable(kRows));
  for (forms::TForm* form : forms) form->Hide();
}

}  // namespace
}  // namespace quorvel::ui::test
