// The alarm settings dialog: its layout and resizable frame, what OK and the
// close box record and what the next opening shows, the Alarm frame that
// Send Alarm Value then sends, its keys and focus, its alarm help command,
// and an opening in the middle of a color sequence.
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "forms/tapplication.h"
#include "forms/tbevel.h"
#include "forms/tbutton.h"
#include "forms/tlabel.h"
#include "forms/tmainmenu.h"
#include "forms/tradiogroup.h"
#include "dialog_helpers.h"
#include "main_fixture.h"
#include "ui/alarmdlg.h"
#include "ui/alarmhelpdlg.h"
#include "ui/main.h"
#include "ui/wait_u.h"
#include "support/qtwidgets.h"

namespace quorvel::ui::test {
namespace {

using std::chrono::milliseconds;

// The two leading spaces belong to the caption, which is compared exactly.
constexpr const char* kReminder = "  Enter Alarm Settings First!";

void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// Works the dialog through its real widgets. Because the dialog is modal, the command that opens
// it returns after it has closed, so whatever happens inside is queued beforehand as a callback,
// and results captured by reference can be read as soon as OpenAlarms returns.
class AlarmsDialogTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The help is closed first because it may lie on top of the dialog, and its nested modal loop
    // has to end before the dialog's can.
    watchdog_.Start([] { alarmhelp->Close(); alarms->Close(); });
  }

  // Opens the dialog by its menu command and runs `act` once it is active;
  // `act` must close it.
  void OpenAlarms(const std::function<void()>& act) {
    // Must be set up before the menu click below, which does not return until the dialog is
    // closed. `act` is captured by copy, so the callback does not depend on the parameter.
    WhenActive(qtw::W(alarms), [act] {
      EXPECT_TRUE(alarms->Modal());
      act();
    });
    main->AlarmSettings1->Click();
  }
  // One opening: choose the alarm and action items (-1 leaves them), then
  // close by OK or the close box.
  void Choose(int alarm_item, int action_item, bool ok) {
    OpenAlarms([=] {
      if (alarm_item >= 0) Click(qtw::ItemOf(alarms->RadioGroup1, alarm_item));
      if (action_item >= 0) Click(qtw::ItemOf(alarms->RadioGroup2, action_item));
      if (ok) {
        Click(qtw::W(alarms->Button1));
      } else {
        qtw::W(alarms)->close();
      }
    });
  }
  // Reads the selection and leaves by the close box, so looking records nothing. The pair starts
  // at -2, which no expected row holds, so an opening whose callback never ran shows up as a
  // mismatch.
  std::pair<int, int> ShownAtNextOpening() {
    std::pair<int, int> shown{-2, -2};
    OpenAlarms([&shown] {
      shown = {alarms->RadioGroup1->ItemIndex(), alarms->RadioGroup2->ItemIndex()};
      qtw::W(alarms)->close();
    });
    return shown;
  }
  // Send Alarm Value: the bytes it put on the line and the status line.
  std::string SendAlarmValue() {
    // The result is an empty string when the button sends nothing, as it does before the first OK.
    Click(qtw::W(main->Button2));
    return Hex(WireSettled());
  }

  OpenWindowWatchdog watchdog_;
};

// One control of the layout table. The bounds are relative to the dialog's client area, and items
// stays empty for anything but a radio group.
struct Row {
  QWidget* control;
  const char* name;
  QRect bounds;
  std::string caption;
  std::vector<std::string> items;
};

// Takes the texts from the Qt buttons, so the table checks what is on screen and not just what the
// group has stored.
std::vector<std::string> ItemsOf(forms::TRadioGroup* group) {
  std::vector<std::string> items;
  for (int i = 0; i < group->ItemCount(); ++i) items.push_back(qtw::ItemOf(group, i)->text().toStdString());
  return items;
}

TEST_F(AlarmsDialogTest, LayoutTable) {
  EXPECT_EQ(alarms->Caption(), "Alarm Settings");
  EXPECT_EQ(alarms->BorderStyle(), forms::bsSizeable);
  EXPECT_TRUE(qtw::W(alarms)->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(qtw::W(alarms)->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(qtw::W(alarms)->font().family(), "MS Sans Serif");
  EXPECT_EQ(qtw::W(alarms)->font().pixelSize(), 11);
  EXPECT_EQ(qtw::W(alarms)->palette().color(QPalette::Window), QColor(212, 208, 200));  // clBtnFace

  // The menu bar: one command of its own, no submenu.
  ASSERT_EQ(alarms->Menu(), alarms->MainMenu1);
  EXPECT_EQ(alarms->AlarmHelp1->Caption(), "Alarm &Help");
  EXPECT_TRUE(alarms->AlarmHelp1->Items().empty());
  EXPECT_EQ(qtw::W(alarms->MainMenu1)->actions().size(), 1);
  EXPECT_EQ(qtw::W(alarms->AlarmHelp1)->menu(), nullptr);

  const Row kRows[] = {
      {qtw::W(alarms->Button1), "Button1", {16, 208, 81, 25}, alarms->Button1->Caption(), {}},
      {qtw::W(alarms->RadioGroup1), "RadioGroup1", {24, 48, 145, 137}, alarms->RadioGroup1->Caption(),
       ItemsOf(alarms->RadioGroup1)},
      {qtw::W(alarms->RadioGroup2), "RadioGroup2", {168, 48, 73, 137}, alarms->RadioGroup2->Caption(),
       ItemsOf(alarms->RadioGroup2)},
      {qtw::W(alarms->Bevel1), "Bevel1", {16, 40, 233, 153}, "", {}},
  };
  // Matched to kRows by position: a row added to one table needs its partner at the same index in
  // the other, since the loop runs over the size of kRows.
  const struct {
    std::string caption;
    std::vector<std::string> items;
  } kWant[] = {
      {"&OK", {}},
      {"Alarm Number:", {"Alarm 1", "Alarm 2", "Alarm 3", "Alarm 4", "Alarm 5", "Alarm 6"}},
      {"Action:", {"Below", "Above"}},
      {"", {}},
  };
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    const Row& r = kRows[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.control->parentWidget(), qtw::ClientOf(alarms));
    EXPECT_EQ(r.control->geometry(), r.bounds);
    EXPECT_EQ(r.caption, kWant[i].caption);
    EXPECT_EQ(r.items, kWant[i].items);
    EXPECT_EQ(r.control->font().pixelSize(), 11);
  }
  EXPECT_EQ(alarms->RadioGroup1->ItemIndex(), 0);
  EXPECT_EQ(alarms->RadioGroup2->ItemIndex(), 0);
  EXPECT_EQ(qtw::W(alarms->Bevel1)->focusPolicy(), Qt::NoFocus);

  std::vector<QWidget*> order;
  OpenAlarms([&order] {
    // Outer size with frame, title bar and menu bar; the client area begins
    // below the menu bar. Centered on the screen the first time.
    const QSize outer = qtw::W(alarms)->size().grownBy(qtw::Margins(alarms->OuterMargins()));
    EXPECT_EQ(outer, QSize(269, 303));
    EXPECT_EQ(qtw::ClientOf(alarms)->y(), qtw::W(alarms->MainMenu1)->height());
    const QRect screen = qtw::W(alarms)->screen()->geometry();
    // manhattanLength adds the horizontal and vertical offsets, so 2 allows one pixel of rounding
    // in each direction.
    EXPECT_LE((QRect(qtw::W(alarms)->pos(), outer).center() - screen.center()).manhattanLength(), 2);
    // Tab order: OK, the chosen alarm, the chosen action, round again.
    const std::vector<QWidget*> controls{qtw::W(alarms->Button1), qtw::W(alarms->RadioGroup1), qtw::W(alarms->RadioGroup2),
                                         qtw::W(alarms->Bevel1)};
    // Four readings for three tab stops: the fourth has to be OK again, which proves that the
    // order wraps round.
    for (int i = 0; i < 4; ++i) {
      // Inside a radio group the focus is on an item's button, so climb the parents to the control
      // that holds it. The result is nullptr if none of the four is reached; the bevel is among
      // them so that it would be seen if it ever took the focus.
      QWidget* w = Focused();
      for (; w != nullptr && std::find(controls.begin(), controls.end(), w) == controls.end();
           w = w->parentWidget()) {
      }
      order.push_back(w);
      Press(qtw::W(alarms), Qt::Key_Tab);
    }
    qtw::W(alarms)->close();
  });
  EXPECT_EQ(order, (std::vector<QWidget*>{qtw::W(alarms->Button1), qtw::W(alarms->RadioGroup1), qtw::W(alarms->RadioGroup2),
                                          qtw::W(alarms->Button1)}));
}

// Tries a size larger than the layout and one too small for it: at a width of 150 the bevel, whose
// right edge is at 16 + 233 = 249, is cut off and must still keep its geometry.
TEST_F(AlarmsDialogTest, ResizingMovesAndStretchesNoControl) {
  const std::vector<QWidget*> controls{qtw::W(alarms->Button1), qtw::W(alarms->RadioGroup1), qtw::W(alarms->RadioGroup2),
                                       qtw::W(alarms->Bevel1)};
  std::vector<QRect> before;
  for (QWidget* c : controls) before.push_back(c->geometry());
  OpenAlarms([&] {
    for (const QSize size : {QSize(500, 450), QSize(150, 120), QSize(269, 303)}) {
      SCOPED_TRACE(size.width());
      qtw::W(alarms)->resize(size);
      // Lets pending resize and layout events run first; otherwise the geometry could be compared
      // before anything had a chance to move a control.
      forms::Application->ProcessMessages();
      EXPECT_EQ(qtw::W(alarms)->size(), size);
      for (std::size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]->geometry(), before[i]);
    }
    qtw::W(alarms)->close();
  });
}

TEST_F(AlarmsDialogTest, ReopensWhereItWasLeft) {
  QPoint left_at;
  OpenAlarms([&left_at] {
    // The offset takes the dialog away from the centre, so one that centred itself again on
    // reopening would fail the comparison.
    qtw::W(alarms)->move(qtw::W(alarms)->pos() + QPoint(90, -40));
    left_at = qtw::W(alarms)->pos();
    qtw::W(alarms)->close();
  });
  QPoint shown_at;
  OpenAlarms([&shown_at] {
    shown_at = qtw::W(alarms)->pos();
    qtw::W(alarms)->close();
  });
  EXPECT_EQ(shown_at, left_at);
}

TEST_F(AlarmsDialogTest, OutcomesAndTheAlarmFrameSentAfterwards) {
  // One opening and what must hold after it. Items count from 0 while alarm numbers count from 1,
  // so alarm_item 5 is recorded as number 6; the action is recorded as its item index, 0 for Below
  // and 1 for Above.
  struct Step {
    int alarm_item, action_item;  // clicked before closing, -1 for none
    bool ok;                      // OK, else the close box
    std::int32_t entered, number, action;
    std::pair<int, int> shown_next;
    std::string wire;  // Send Alarm Value afterwards
  };
  // The steps of a case build on each other. In the last case OK records alarm 2 below; the close
  // box then leaves 4 above selected but still sends "02 32 30 03"; the final OK, with nothing
  // clicked, records that leftover selection and sends "02 34 31 03".
  const struct {
    const char* name;
    std::vector<Step> steps;
  } kCases[] = {
      {"first OK untouched", {{-1, -1, true, 1, 1, 0, {0, 0}, "02 31 30 03"}}},
      {"alarm 6 above", {{5, 1, true, 1, 6, 1, {5, 1}, "02 36 31 03"}}},
      {"close box before any OK", {{3, 1, false, 0, 0, 0, {3, 1}, ""}}},
      {"OK 2 below, then 4 above closed, then OK",
       {{1, 0, true, 1, 2, 0, {1, 0}, "02 32 30 03"},
        {3, 1, false, 1, 2, 0, {3, 1}, "02 32 30 03"},
        {-1, -1, true, 1, 4, 1, {3, 1}, "02 34 31 03"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The recorded values and the selection outlive an opening, so each case starts from zero.
    // Otherwise the close box case would find the OK of the case before it.
    AlarmsEntered = AlarmNumber = AlarmAction = 0;
    alarms->RadioGroup1->SetItemIndex(0);
    alarms->RadioGroup2->SetItemIndex(0);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = c.steps[i];
      // The order matters: the send shows what this closing recorded, and the look at the next
      // opening comes last, keeping the selection for a following step that clicks nothing.
      Choose(s.alarm_item, s.action_item, s.ok);
      EXPECT_FALSE(alarms->Visible());
      EXPECT_EQ(AlarmsEntered, s.entered);
      EXPECT_EQ(AlarmNumber, s.number);
      EXPECT_EQ(AlarmAction, s.action);
      EXPECT_EQ(SendAlarmValue(), s.wire);
      // Checked after SendAlarmValue, because it is that click which puts the reminder in the
      // status line.
      if (s.entered == 0) {
        EXPECT_EQ(main->Label2->Caption(), kReminder);
      }
      EXPECT_EQ(ShownAtNextOpening(), s.shown_next);
    }
  }
  EXPECT_TRUE(failures_.empty());
}

// OK and the close box give the same modal result, so a caller cannot tell them apart by it; what
// was confirmed shows in AlarmsEntered instead.
TEST_F(AlarmsDialogTest, EveryWayOfClosingGivesCancel) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    // Queued before ShowModal, which blocks; the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, qtw::W(alarms), [ok] {
      if (ok) {
        alarms->Button1->Click();
      } else {
        qtw::W(alarms)->close();
      }
    });
    EXPECT_EQ(alarms->ShowModal(), forms::mrCancel);
  }
}

// Three openings: the first finds the focus on OK, the second moves it to a radio item and leaves
// by the close box, and the third must find it on that item.
TEST_F(AlarmsDialogTest, FocusStartsOnOkSoEnterConfirmsAndIsGivenBackLater) {
  OpenAlarms([] {
    EXPECT_EQ(Focused(), qtw::W(alarms->Button1));
    Press(qtw::W(alarms), Qt::Key_Return);
  });
  EXPECT_FALSE(alarms->Visible());
  EXPECT_EQ(AlarmsEntered, 1);
  EXPECT_EQ(AlarmNumber, 1);
  OpenAlarms([] {
    Click(qtw::ItemOf(alarms->RadioGroup2, 1));
    qtw::W(alarms)->close();
  });
  OpenAlarms([] {
    EXPECT_EQ(Focused(), qtw::ItemOf(alarms->RadioGroup2, 1));
    qtw::W(alarms)->close();
  });
}

TEST_F(AlarmsDialogTest, OPressesOkWithOrWithoutAlt) {
  for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier),
                                           Qt::KeyboardModifiers(Qt::AltModifier)}) {
    SCOPED_TRACE(mods.toInt());
    // Without this the second pass would still see the values of the first and pass even if Alt+O
    // did nothing.
    AlarmsEntered = AlarmNumber = AlarmAction = 0;
    OpenAlarms([mods] {
      Click(qtw::ItemOf(alarms->RadioGroup1, 2));  // the focus on a radio item
      Press(qtw::W(alarms), Qt::Key_O, mods);
      // The shortcut presses its button a moment later, so wait for the closing. If it never
      // comes, the lines below report it and close the dialog, as the modal loop would otherwise
      // go on.
      if (PumpUntil([] { return !alarms->Visible(); })) return;
      ADD_FAILURE() << "O closed nothing";
      qtw::W(alarms)->close();
    });
    EXPECT_EQ(AlarmsEntered, 1);
    // The item clicked has index 2, hence alarm 3.
    EXPECT_EQ(AlarmNumber, 3);
  }
}

// Enter confirms when OK has the focus, but not from a radio item, and Escape does not act as the
// close box.
TEST_F(AlarmsDialogTest, EnterOnARadioItemAndEscapeDoNothing) {
  OpenAlarms([] {
    Click(qtw::ItemOf(alarms->RadioGroup1, 4));
    Press(qtw::W(alarms), Qt::Key_Return);
    Press(qtw::W(alarms), Qt::Key_Enter);
    Press(qtw::W(alarms), Qt::Key_Escape);
    // A shortcut would press its button a moment later.
    PumpUntil([] { return !alarms->Visible(); }, milliseconds(400));
    // The wait above ends early if the dialog does close, and its result is not needed: this check
    // catches that case.
    EXPECT_TRUE(alarms->Visible());
    qtw::W(alarms)->close();
  });
  EXPECT_EQ(AlarmsEntered, 0);
}

// The alarm help opens on top of the dialog, by Alt+H or a click; closing it
// leaves the dialog open with its selection and records nothing.
TEST_F(AlarmsDialogTest, AlarmHelpOpensOverTheDialogAndChangesNothing) {
  for (const bool by_key : {true, false}) {
    SCOPED_TRACE(by_key ? "Alt+H" : "click");
    bool help_opened = false;
    OpenAlarms([&] {
      Click(qtw::ItemOf(alarms->RadioGroup1, 3));
      Click(qtw::ItemOf(alarms->RadioGroup2, 1));
      // Has to be in place before the help is opened, because the click further down returns only
      // once the help has closed again.
      WhenActive(qtw::W(alarmhelp), [&] {
        help_opened = true;
        EXPECT_TRUE(alarmhelp->Modal());
        EXPECT_TRUE(alarms->Visible());
        EXPECT_EQ(QApplication::activeModalWidget(), qtw::W(alarmhelp));
        qtw::W(alarmhelp)->close();
      });
      if (by_key) {
        Press(qtw::W(alarms), Qt::Key_H, Qt::AltModifier);
        // Unlike the click, the key press may return before the help has opened, so pump events
        // until it has been both opened and closed.
        PumpUntil([&] { return help_opened && !alarmhelp->Visible(); });
      } else {
        alarms->AlarmHelp1->Click();
      }
      EXPECT_TRUE(help_opened);
      EXPECT_FALSE(alarmhelp->Visible());
      EXPECT_TRUE(alarms->Visible());
      EXPECT_EQ(alarms->RadioGroup1->ItemIndex(), 3);
      EXPECT_EQ(alarms->RadioGroup2->ItemIndex(), 1);
      qtw::W(alarms)->close();
    });
    EXPECT_EQ(AlarmsEntered, 0);
    EXPECT_EQ(AlarmNumber, 0);
    EXPECT_EQ(AlarmAction, 0);
  }
}

// Opened during a pacing wait, the dialog holds the color sequence until it
// has closed; its OK then counts for the next Send Alarm Value.
TEST_F(AlarmsDialogTest, OpenedDuringColorSequenceHoldsIt) {
  // Set inside the innermost callback and read after the click on Button3 returns, so it also
  // shows that the callback ran.
  bool wait_window_shown = false;
  At(milliseconds(300), [&] {
    OpenAlarms([&] {
      // Counted from when the dialog became active, so OK is clicked about 2.8 seconds after the
      // sequence began. The wait window still being visible then shows that the sequence has not
      // finished behind the dialog.
      At(milliseconds(2500), [&] {
        wait_window_shown = frmWait->Visible();
        Click(qtw::ItemOf(alarms->RadioGroup1, 1));
        Click(qtw::ItemOf(alarms->RadioGroup2, 1));
        Click(qtw::W(alarms->Button1));
      });
    });
  });
  Click(qtw::W(main->Button3));
  EXPECT_TRUE(wait_window_shown);
  EXPECT_FALSE(frmWait->Visible());
  // Read before the alarm is sent, so that the color frame and the alarm frame are compared
  // separately. The items clicked, 1 and 1, stand for alarm 2 and Above, which gives "02 32 31 03"
  // below.
  EXPECT_EQ(Hex(WireSettled()), "02 38 46 30 30 03");
  EXPECT_EQ(SendAlarmValue(), "02 32 31 03");
  EXPECT_TRUE(failures_.empty());
}

}  // namespace
}  // namespace quorvel::ui::test
