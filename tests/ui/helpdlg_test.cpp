// The help window: its layout, its two texts exactly, text boxes that can be
// read but not changed, the focus, that closing it changes no setting, and an
// opening in the middle of a color sequence.
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/tapplication.h"
#include "forms/tbevel.h"
#include "forms/tbutton.h"
#include "forms/tfont.h"
#include "forms/tlabel.h"
#include "forms/tmainmenu.h"
#include "forms/tmemo.h"
#include "link/apdcomport.h"
#include "dialog_helpers.h"
#include "main_fixture.h"
#include "ui/alarmdlg.h"
#include "ui/commsdlg.h"
#include "ui/helpdlg.h"
#include "ui/main.h"
#include "ui/wait_u.h"
#include "support/qtwidgets.h"

namespace quorvel::ui::test {
namespace {

using std::chrono::milliseconds;

// The port setup text, 10 lines, exactly as the window shows them.
const char* const kPortSetupLines[] = {
    "1. Click setup on the main screen.",
    "",
    "2. Click the Communications Setup from the drop down menu.",
    "",
    "3.  A screen with 8 comports will appear. Select the COMPORT ",
    "your PC is using then click OK. ",
    "",
    "NOTE: The default comport upon load is COM 1. If cancel is ",
    "clicked, the last comport selected is the the one that will be used ",
    "until the program is closed.",
};

// The recalibration text, 21 lines.
const char* const kRecalibrationLines[] = {
    "1.  Apply the Minimum Voltage or Current to the A2D Converter.",
    "2.  Type in the minimum value into the edit box.",
    "3.  Click the Send Min button.",
    "4.  Apply the Maximum voltage or Current to the A2D Converter.",
    "5.  Type in the maximum value into the edit box.",
    "6.  Click the Send Max button.",
    "",
    "EXAMPLES:",
    "1.    If you want to calibrate a display that has a 0 VDC to 10 VDC input signal with an output to the ",
    "display of 0 - 4000, apply 0 VDC to the input of the A2D converter. Type 0 in the edit box and click ",
    "Send MIN. Type 4000 in the max box and click Send Max.",
    "2.    If you want ot calibrate a display that has a 4 mA to 20 mA input signal with an output to the ",
    "display of 500 - 1000, apply a 4mA signal to the input of the A2D converter. Type 500 in the edit box ",
    "and click Send MIN. Type 1000 in the max box and click Send Max.",
    "",
    "For Color Triggers - Select the color, then select the set.",
    "Each color can have two sets. Any number outside these",
    "color ranges will be shown in red only.",
    "Enable the color trigger, and enter the display levels inclusive. ",
    "Anything between and including these numbers will display in",
    "that color. Click Send Trigger and Levels to set.",
};

// Opening the window blocks the test until it closes again, so the checks on an open window run
// from timers that fire inside the menu command's click. A test hands those checks to OpenHelp and
// goes on once the window has closed.
class HelpWindowTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Started once per test, so all openings of one test share the same 20 s. The callback looks
    // up Help only when it fires.
    watchdog_.Start([] { Help->Close(); });
  }

  // Opens the window by the main window's "&Help" and runs `act` once it is
  // active; `act` must close it.
  void OpenHelp(const std::function<void()>& act) {
    // Must be armed before the click below, which does not return while the window is open. If the
    // window never becomes active, WhenActive records a failure and still runs `act`, so the
    // window gets closed all the same.
    WhenActive(qtw::W(Help), [act] {
      EXPECT_TRUE(Help->Modal());
      act();
    });
    main->Help1->Click();
  }

  OpenWindowWatchdog watchdog_;
};

TEST_F(HelpWindowTest, LayoutTable) {
  EXPECT_EQ(Help->Caption(), "Help");
  EXPECT_EQ(Help->BorderStyle(), forms::bsDialog);
  EXPECT_FALSE(qtw::W(Help)->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(qtw::W(Help)->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(Help->ClientWidth(), 745);
  EXPECT_EQ(Help->ClientHeight(), 669);
  EXPECT_EQ(Help->Menu(), nullptr);
  EXPECT_EQ(qtw::W(Help)->font().family(), "MS Sans Serif");
  EXPECT_EQ(qtw::W(Help)->font().pixelSize(), 11);
  EXPECT_EQ(qtw::W(Help)->palette().color(QPalette::Window), QColor(212, 208, 200));  // clBtnFace

  // Built with the same conversion the controls use, so the family can be compared without naming
  // it here.
  const QFont heading = forms::qt::ToQFont({.height_px = 13, .bold = true});
  const struct {
    QWidget* control;
    const char* name;
    QRect bounds;
    // Compared for labels only; the empty strings in the bevel and memo rows are never checked.
    std::string text;  // a label's caption
    // True for the labels and text boxes, which use the 13 pixel bold font instead of the window's
    // 11 pixel one. Bevels show no text, so their font is not checked.
    bool own_font;
  } kRows[] = {
      {qtw::W(Help->Label1), "Label1", {152, 16, 174, 16}, "COMPORT SETUP HELP", true},
      {qtw::W(Help->Label2), "Label2", {152, 232, 164, 16}, "RECALIBRATION HELP", true},
      {qtw::W(Help->Bevel1), "Bevel1", {8, 8, 729, 209}, "", false},
      {qtw::W(Help->Bevel2), "Bevel2", {8, 224, 729, 417}, "", false},
      {qtw::W(Help->Memo1), "Memo1", {32, 32, 697, 177}, "", true},
      {qtw::W(Help->Memo2), "Memo2", {32, 256, 697, 377}, "", true},
  };
  for (const auto& r : kRows) {
    SCOPED_TRACE(r.name);
    // Geometry is relative to the parent. The shared parent is what lets the bounds be compared
    // with each other after the loop.
    EXPECT_EQ(r.control->parentWidget(), qtw::ClientOf(Help));
    EXPECT_EQ(r.control->geometry(), r.bounds);
    // The cast gives nullptr for every other kind of control, so each row runs only the checks for
    // its own type.
    if (auto* label = dynamic_cast<forms::TLabel*>(forms::qt::ControlOf(r.control))) {
      EXPECT_EQ(label->Caption(), r.text);
      EXPECT_EQ(qtw::W(label)->focusPolicy(), Qt::NoFocus);
    }
    if (auto* memo = dynamic_cast<forms::TMemo*>(forms::qt::ControlOf(r.control))) {
      EXPECT_TRUE(qtw::W(memo)->isReadOnly());
      // With both scroll bars off, wrapping at the box width is what keeps lines longer than the
      // box readable.
      EXPECT_EQ(qtw::W(memo)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
      EXPECT_EQ(qtw::W(memo)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
      EXPECT_EQ(qtw::W(memo)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    if (dynamic_cast<forms::TBevel*>(forms::qt::ControlOf(r.control)) != nullptr) {
      EXPECT_EQ(r.control->focusPolicy(), Qt::NoFocus);
    }
    if (r.own_font) {
      EXPECT_EQ(r.control->font().family(), heading.family());
      EXPECT_EQ(r.control->font().pixelSize(), 13);
      EXPECT_TRUE(r.control->font().bold());
    }
  }
  // The bevels frame their sections: each label and text box lies inside.
  EXPECT_TRUE(qtw::W(Help->Bevel1)->geometry().contains(qtw::W(Help->Label1)->geometry()));
  // Memo1 ends at 32 + 697 = 729 across and 32 + 177 = 209 down, 8 pixels inside the bevel's edges
  // at 737 and 217.
  EXPECT_TRUE(qtw::W(Help->Bevel1)->geometry().contains(qtw::W(Help->Memo1)->geometry()));
  EXPECT_TRUE(qtw::W(Help->Bevel2)->geometry().contains(qtw::W(Help->Label2)->geometry()));
  EXPECT_TRUE(qtw::W(Help->Bevel2)->geometry().contains(qtw::W(Help->Memo2)->geometry()));

  // Tab order: Memo1, Memo2, round again; centered the first time.
  std::vector<QWidget*> order;
  OpenHelp([&order] {
    // The focus is recorded before each Tab, so three rounds give the starting box, the next one
    // and the return to the start. A third control in the tab order would show up as the last
    // entry.
    for (int i = 0; i < 3; ++i) {
      order.push_back(Focused());
      Press(qtw::W(Help), Qt::Key_Tab);
    }
    const QRect screen = qtw::W(Help)->screen()->geometry();
    // For a window, pos() includes the frame but size() does not, so the frame margins are added
    // before taking the center. The tolerance of 2 allows a pixel of rounding on each axis.
    const QRect outer(qtw::W(Help)->pos(), qtw::W(Help)->size().grownBy(qtw::Margins(Help->OuterMargins())));
    EXPECT_LE((outer.center() - screen.center()).manhattanLength(), 2);
    qtw::W(Help)->close();
  });
  EXPECT_EQ(order, (std::vector<QWidget*>{qtw::W(Help->Memo1), qtw::W(Help->Memo2), qtw::W(Help->Memo1)}));
}

TEST_F(HelpWindowTest, ShowsBothTextsExactlyOnEveryOpening) {
  // The second round shows that closing and reopening leaves the texts as they were.
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    OpenHelp([] {
      {
        SCOPED_TRACE("Memo1");
        // The expected line count comes from the array's own length. If the counts differ, that is
        // one failure, and the lines both sides have are still compared.
        ExpectLines(Help->Memo1, kPortSetupLines);
      }
      {
        SCOPED_TRACE("Memo2");
        ExpectLines(Help->Memo2, kRecalibrationLines);
      }
      qtw::W(Help)->close();
    });
  }
}

TEST_F(HelpWindowTest, TypingIntoEitherTextBoxChangesNothing) {
  OpenHelp([] {
    // Ends with select all and Delete, so a box that accepted edits would be left empty.
    TryToEdit(Help->Memo1);
    TryToEdit(Help->Memo2);
    // Goes to Memo2, which the last TryToEdit left with the focus.
    Press(qtw::W(Help), Qt::Key_Escape);  // closes nothing
    EXPECT_TRUE(Help->Visible());
    qtw::W(Help)->close();
  });
  // Read after closing, so a change made while the window closes would be caught too.
  ExpectLines(Help->Memo1, kPortSetupLines);
  ExpectLines(Help->Memo2, kRecalibrationLines);
}

TEST_F(HelpWindowTest, FocusStartsInMemo1AndIsGivenBackLater) {
  OpenHelp([] {
    EXPECT_EQ(Focused(), qtw::W(Help->Memo1));
    // Moves the focus to Memo2, so the next opening can tell a restored focus from one that starts
    // over in Memo1.
    Press(qtw::W(Help), Qt::Key_Tab);
    qtw::W(Help)->close();
  });
  OpenHelp([] {
    EXPECT_EQ(Focused(), qtw::W(Help->Memo2));
    qtw::W(Help)->close();
  });
}

TEST_F(HelpWindowTest, ReopensWhereItWasLeftAndReturnsCancel) {
  QPoint left_at;
  OpenHelp([&left_at] {
    // Moved off the center, so a window that was merely centered again would fail the last check.
    qtw::W(Help)->move(qtw::W(Help)->pos() + QPoint(-20, 15));
    // Read back instead of computed, so the comparison uses the position the window really got.
    left_at = qtw::W(Help)->pos();
    qtw::W(Help)->close();
  });
  // Queued first because ShowModal blocks; the timer fires once the modal loop runs. This opening
  // bypasses the menu command to get at ShowModal's result.
  QTimer::singleShot(0, qtw::W(Help), [] { qtw::W(Help)->close(); });
  EXPECT_EQ(Help->ShowModal(), forms::mrCancel);
  EXPECT_EQ(qtw::W(Help)->pos(), left_at);
}

TEST_F(HelpWindowTest, ClosingChangesNoSetting) {
  // The recorded number and the port component are set to the same value, and not to COM 1, so a
  // fallback to the default port would show in either check.
  ComPortNumber = 3;
  main->comms->SetComNumber(3);
  AlarmsEntered = 1;
  AlarmNumber = 4;
  AlarmAction = 1;
  OpenHelp([] { qtw::W(Help)->close(); });
  EXPECT_EQ(ComPortNumber, 3);
  EXPECT_EQ(main->comms->ComNumber(), 3);
  EXPECT_EQ(AlarmsEntered, 1);
  EXPECT_EQ(AlarmNumber, 4);
  EXPECT_EQ(AlarmAction, 1);
  EXPECT_TRUE(failures_.empty());
}

// Opened during a pacing wait, the help window holds the color sequence
// until it has closed.
TEST_F(HelpWindowTest, OpenedDuringColorSequenceHoldsIt) {
  bool wait_window_shown = false;
  std::string wire_while_open;
  // Scheduled before the click on Button3, which returns only when the sequence is over. The
  // locals captured by reference therefore outlive the callbacks.
  At(milliseconds(300), [&] {
    OpenHelp([&] {
      // Here `act` does not close the window itself but leaves that to this later callback, well
      // within the watchdog's 20 s. By then the interrupted pacing wait would have run out, so a
      // wait window still showing means the sequence is held.
      At(milliseconds(2500), [&] {
        wait_window_shown = frmWait->Visible();
        wire_while_open = WireSettled();
        qtw::W(Help)->close();
      });
    });
  });
  QTest::mouseClick(qtw::W(main->Button3), Qt::LeftButton);
  EXPECT_TRUE(wait_window_shown);
  // The clear frame 8F00 between its 02 and 03 bytes: color F, set index 0, trigger off. It is the
  // only frame of a clear sequence, so nothing may follow on the wire after closing.
  EXPECT_EQ(Hex(wire_while_open), "02 38 46 30 30 03");
  EXPECT_FALSE(frmWait->Visible());
  EXPECT_EQ(WireSettled(), "");
  EXPECT_TRUE(failures_.empty());
}

}  // namespace
}  // namespace quorvel::ui::test
