// What a screen reader is told about the windows: a name for every value box
// and text box, the label links, the windows' roles, the status line as an
// alert. Read through Qt's accessibility interfaces, as AT-SPI reads them.
#include <QAccessible>
#include <QTimer>

#include <string>
#include <vector>

#include "forms/tcontrol.h"
#include "forms/tedit.h"
#include "forms/tlabel.h"
#include "forms/tmemo.h"
#include "main_fixture.h"
#include "ui/alarmdlg.h"
#include "ui/alarmhelpdlg.h"
#include "ui/commsdlg.h"
#include "ui/helpdlg.h"
#include "ui/main.h"
#include "ui/wait_u.h"
#include "support/qtwidgets.h"

namespace quorvel::ui::test {
namespace {

QAccessibleInterface* Accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }
std::string NameOf(QObject* object) { return Accessible(object)->text(QAccessible::Name).toStdString(); }

using AccessibilityTest = MainWindowTest;

TEST_F(AccessibilityTest, EveryValueBoxAndTextBoxHasAName) {
  struct Case {
    const char* what;
    forms::TControl* control;
    const char* name;
    forms::TLabel* label;  // the label that names it, nullptr for none
  };
  const Case kCases[] = {
      {"Edit1", main->Edit1, "Minimum", nullptr},
      {"Edit2", main->Edit2, "Maximum", nullptr},
      {"Edit3", main->Edit3, "Low", main->Label4},
      {"Edit4", main->Edit4, "High", main->Label5},
      {"Help Memo1", Help->Memo1, "COMPORT SETUP HELP", Help->Label1},
      {"Help Memo2", Help->Memo2, "RECALIBRATION HELP", Help->Label2},
      {"alarmhelp Memo1", alarmhelp->Memo1, "Alarm Help", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NameOf(qtw::W(c.control)), c.name);
    std::vector<QObject*> labels;
    for (const auto& [iface, relation] : Accessible(qtw::W(c.control))->relations(QAccessible::Label)) {
      labels.push_back(iface->object());
    }
    if (c.label != nullptr) {
      EXPECT_EQ(labels, std::vector<QObject*>{qtw::W(c.label)});
    } else {
      EXPECT_TRUE(labels.empty());
    }
  }
  // The labels still show what they showed.
  EXPECT_EQ(qtw::W(main->Label4)->text().toStdString(), "Low:");
  EXPECT_EQ(qtw::W(main->Label5)->text().toStdString(), "High:");
  EXPECT_EQ(qtw::W(Help->Label1)->text().toStdString(), "COMPORT SETUP HELP");
}

TEST_F(AccessibilityTest, TheMainWindowIsAFrameTheOthersAreDialogs) {
  EXPECT_EQ(Accessible(qtw::W(main))->role(), QAccessible::Window);
  for (forms::TForm* form : std::vector<forms::TForm*>{comsetup, Help, alarms, alarmhelp, frmWait}) {
    SCOPED_TRACE(form->Caption());
    EXPECT_EQ(Accessible(qtw::W(form))->role(), QAccessible::Dialog);
    EXPECT_EQ(NameOf(qtw::W(form)), form->Caption());
  }
  bool modal = false;
  QTimer::singleShot(0, qtw::App(), [&] {
    modal = Accessible(qtw::W(Help))->state().modal;
    Help->Close();
  });
  main->Help1Click(main);
  EXPECT_TRUE(modal) << "Help is shown modally";
}

TEST_F(AccessibilityTest, TheStatusLineIsAnAlertThatSaysTheReminder) {
  QLabel* status = qtw::W(main->Label2);
  EXPECT_EQ(Accessible(status)->role(), QAccessible::AlertMessage);
  EXPECT_EQ(Accessible(qtw::W(main->Label1))->role(), QAccessible::StaticText);
  main->Button2Click(main->Button2);  // alarm settings not confirmed: the reminder
  EXPECT_EQ(NameOf(status), "  Enter Alarm Settings First!");
}

}  // namespace
}  // namespace quorvel::ui::test
