// The alarm help window: its layout, its 37 lines exactly, a text that can
// be read and scrolled by the caret but not changed, and its place on later
// openings.
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "forms/tapplication.h"
#include "forms/tfont.h"
#include "forms/tmainmenu.h"
#include "forms/tmemo.h"
#include "dialog_helpers.h"
#include "main_fixture.h"
#include "ui/alarmdlg.h"
#include "ui/alarmhelpdlg.h"
#include "ui/main.h"
#include "support/qtwidgets.h"

namespace quorvel::ui::test {
namespace {

using std::chrono::milliseconds;

// The alarm help, 37 lines, exactly as the window shows them.
const char* const kAlarmHelpLines[] = {
    "      Apply the voltage or current to the A2D converter where you want the alarm",
    "to trigger. Go to Setup on the main screen and select Alarm Settings from the",
    "dropdown list. Check the button for which alarm you want to use(IF YOUR DISPLAY",
    "HAS 1 OUTPUT, THEN SELECT 1). Click the BELOW box if you want the display to",
    "trigger an alarm output when the signal falls below the applied signal. Click",
    "the ABOVE box if you want the display to trigger an alarm if the signal goes",
    "greater thant the applied voltage.",
    "",
    "EXAMPLES:",
    "1. You have a display calibrated for 0 VDC to 10 VDC with an output of 0 to 2000.",
    "You want the display to trigger an output when the signal falls below 5 VDC.",
    "",
    "   -  Apply a 5 VDC signal to the A2D Converter.",
    "   -  Select the Alarm Settings from main screen Setup Tab.",
    "   -  Click the alarm number 1 button.",
    "   -  Click the BELOW box and the OK button.",
    "   -  Click the Send Alarm Value box on the main screen.",
    "",
    "",
    "2. You have a display calibrated for 4 mA to 20 mA with an output of 0 to 2000.",
    "You want the display to trigger one output when the signal falls below 8 mA and",
    "another output above 16mA.",
    "",
    "   -  Apply a 8mA signal to the A2D Converter.",
    "   -  Select the Alarm Settings from main screen Setup Tab.",
    "   -  Click the alarm number 1 button.",
    "   -  Click the BELOW box and the OK button.",
    "   -  Click the Send Alarm Value box on the main screen.",
    "",
    "   -  Apply a 16mA signal to the A2D Converter.",
    "   -  Select the Alarm Settings from main screen Setup Tab.",
    "   -  Click the alarm number 2 button.",
    "   -  Click the ABOVE box and the OK button.",
    "   -  Click the Send Alarm Value box on the main screen.",
    "",
    "",
    "",
};

// The alarm help as the technician reaches it: from the alarm settings
// dialog's own menu.
class AlarmHelpTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    watchdog_.Start([] { alarmhelp->Close(); alarms->Close(); });
  }

  // Opens the alarm help through the alarm settings dialog and runs `act`
  // once it is active; `act` must close it. The dialog is closed afterwards.
  void OpenHelp(const std::function<void()>& act) {
    WhenActive(qtw::W(alarms), [act] {
      WhenActive(qtw::W(alarmhelp), [act] {
        EXPECT_TRUE(alarmhelp->Modal());
        act();
      });
      alarms->AlarmHelp1->Click();
      qtw::W(alarms)->close();
    });
    main->AlarmSettings1->Click();
  }

  OpenWindowWatchdog watchdog_;
};

TEST_F(AlarmHelpTest, LayoutTable) {
  EXPECT_EQ(alarmhelp->Caption(), "Alarm Help");
  EXPECT_EQ(alarmhelp->BorderStyle(), forms::bsDialog);
  EXPECT_FALSE(qtw::W(alarmhelp)->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(qtw::W(alarmhelp)->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(alarmhelp->ClientWidth(), 642);
  EXPECT_EQ(alarmhelp->ClientHeight(), 604);
  EXPECT_EQ(alarmhelp->Menu(), nullptr);
  EXPECT_EQ(qtw::W(alarmhelp)->font().family(), "MS Sans Serif");
  EXPECT_EQ(qtw::W(alarmhelp)->font().pixelSize(), 11);
  EXPECT_EQ(qtw::W(alarmhelp)->palette().color(QPalette::Window), QColor(212, 208, 200));  // clBtnFace
  EXPECT_FALSE(qtw::W(alarmhelp)->font().bold());

  forms::TMemo* memo = alarmhelp->Memo1;
  EXPECT_EQ(qtw::W(memo)->parentWidget(), qtw::ClientOf(alarmhelp));
  EXPECT_EQ(qtw::W(memo)->geometry(), QRect(24, 16, 593, 569));
  // Bold "MS Sans Serif" resolves to the face the form layer picks for it.
  EXPECT_EQ(qtw::W(memo)->font().family(), forms::qt::ToQFont({.height_px = 13, .bold = true}).family());
  EXPECT_EQ(qtw::W(memo)->font().pixelSize(), 13);
  EXPECT_TRUE(qtw::W(memo)->font().bold());
  EXPECT_TRUE(qtw::W(memo)->isReadOnly());
  EXPECT_EQ(qtw::W(memo)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(qtw::W(memo)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(qtw::W(memo)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

  OpenHelp([] {
    // The one control has the focus; centered on the screen the first time.
    EXPECT_EQ(Focused(), qtw::W(alarmhelp->Memo1));
    Press(qtw::W(alarmhelp), Qt::Key_Tab);
    EXPECT_EQ(Focused(), qtw::W(alarmhelp->Memo1));
    const QRect screen = qtw::W(alarmhelp)->screen()->geometry();
    const QRect outer(qtw::W(alarmhelp)->pos(), qtw::W(alarmhelp)->size().grownBy(qtw::Margins(alarmhelp->OuterMargins())));
    EXPECT_LE((outer.center() - screen.center()).manhattanLength(), 2);
    qtw::W(alarmhelp)->close();
  });
}

TEST_F(AlarmHelpTest, ShowsItsLinesExactlyOnEveryOpening) {
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    OpenHelp([] {
      ExpectLines(alarmhelp->Memo1, kAlarmHelpLines);
      TryToEdit(alarmhelp->Memo1);
      Press(qtw::W(alarmhelp), Qt::Key_Escape);  // closes nothing
      EXPECT_TRUE(alarmhelp->Visible());
      qtw::W(alarmhelp)->close();
    });
  }
  ExpectLines(alarmhelp->Memo1, kAlarmHelpLines);
}

// In the classic font the text is taller than the box, which has no scroll
// bar: moving the caret down brings the rest into view. Whether it overflows
// depends on the face found here, so the box is made shorter for the test.
TEST_F(AlarmHelpTest, CaretMovingDownScrollsTheTextIntoView) {
  OpenHelp([] {
    forms::TMemo* memo = alarmhelp->Memo1;
    memo->SetBounds(24, 16, 593, 200);
    forms::Application->ProcessMessages();
    EXPECT_EQ(qtw::W(memo)->verticalScrollBar()->value(), 0);
    EXPECT_GT(qtw::W(memo)->verticalScrollBar()->maximum(), 0);
    for (int i = 0; i < 60; ++i) QTest::keyClick(qtw::W(memo), Qt::Key_Down);
    EXPECT_EQ(qtw::W(memo)->textCursor().blockNumber(), 36);
    EXPECT_GT(qtw::W(memo)->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(qtw::W(memo)->viewport()->rect().contains(qtw::W(memo)->cursorRect()));
    memo->SetBounds(24, 16, 593, 569);
    qtw::W(alarmhelp)->close();
  });
}

TEST_F(AlarmHelpTest, ReopensWhereItWasLeft) {
  QPoint left_at;
  OpenHelp([&left_at] {
    qtw::W(alarmhelp)->move(qtw::W(alarmhelp)->pos() + QPoint(30, 20));
    left_at = qtw::W(alarmhelp)->pos();
    qtw::W(alarmhelp)->close();
  });
  QPoint shown_at;
  OpenHelp([&shown_at] {
    shown_at = qtw::W(alarmhelp)->pos();
    qtw::W(alarmhelp)->close();
  });
  EXPECT_EQ(shown_at, left_at);
}

}  // namespace
}  // namespace quorvel::ui::test
