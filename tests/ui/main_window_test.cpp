// The main window's commands on the wire: each send command's bytes, the
// value boxes' limit, the alarm reminder and its 3000 ms, the color sequence
// with its wait window, commands run inside a pacing wait, the menu commands
// and a port that cannot be opened.
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tedit.h"
#include "forms/tlabel.h"
#include "forms/tmainmenu.h"
#include "forms/tradiogroup.h"
#include "forms/ttimer.h"
#include "link/apdcomport.h"
#include "link/apdexception.h"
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
using namespace std::string_literals;

constexpr const char* kReminder = "  Enter Alarm Settings First!";

// Returns only when the button's handler is done, waits included, so whatever should happen during
// a sequence must be queued with At before the click.
void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Types each character as a key press with that text (QTest's own key
// table knows ASCII only).
void Type(forms::TEdit* box, const QString& text) {
  for (const QChar ch : text) {
    QTest::sendKeyEvent(QTest::Click, qtw::W(box), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

// Goes through the clipboard and the box's own Ctrl+V handling, so MaxLength cuts the text as it
// would for a user; the text lands at the cursor.
void Paste(forms::TEdit* box, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  qtw::W(box)->setFocus();
  QTest::keyClick(qtw::W(box), Qt::Key_V, Qt::ControlModifier);
}

TEST_F(MainWindowTest, StartsEmptyWithDefaultChoicesAndPortClosed) {
  for (forms::TEdit* box : {main->Edit1, main->Edit2, main->Edit3, main->Edit4}) {
    EXPECT_EQ(box->Text(), "");
    // 0 means no limit: a box gets its eight only once it changes.
    EXPECT_EQ(box->MaxLength(), 0);
  }
  EXPECT_EQ(main->RadioGroup1->ItemIndex(), 0);
  EXPECT_EQ(main->RadioGroup2->ItemIndex(), 0);
  EXPECT_FALSE(main->CheckBox1->Checked());
  EXPECT_EQ(main->Label2->Caption(), "");
  EXPECT_TRUE(main->Timer1->Enabled());
  EXPECT_EQ(main->Timer1->Interval(), 3000);
  EXPECT_FALSE(frmWait->Visible());
  EXPECT_FALSE(main->comms->Open());
  EXPECT_EQ(main->comms->ComNumber(), 1);
}

TEST_F(MainWindowTest, SendMinimumAndMaximumPutTheTextOnTheWireAsTyped) {
  struct Case {
    const char* name;
    bool maximum;
    QString typed;
    std::string wire;
  };
  // A frame is 02, a digit for the command (0 minimum, 7 maximum), the text and 03, so "4000" as
  // minimum is 02 30 34 30 30 30 03. The literals are split after \x02 because a hex escape takes
  // in every hex digit that follows it.
  const Case kCases[] = {
      {"empty minimum", false, "", "\x02" "0\x03"s},
      {"empty maximum", true, "", "\x02" "7\x03"s},
      {"minimum", false, "4000", "\x02" "04000\x03"s},
      {"maximum", true, "4000", "\x02" "74000\x03"s},
      {"no number", false, " -1.5e", "\x02" "0 -1.5e\x03"s},
      // One byte per character: Latin-1, '?' where Latin-1 has none.
      {"latin-1", true, QString::fromUtf8("\u00e9\u20ac"), "\x02" "7\xe9?\x03"s},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    forms::TEdit* box = c.maximum ? main->Edit2 : main->Edit1;
    box->SetText("");
    Type(box, c.typed);
    Click(c.maximum ? qtw::W(main->Button1) : qtw::W(main->Send));
    EXPECT_EQ(Hex(WireSettled()), Hex(c.wire));
  }
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(main->Label2->Caption(), "");
  EXPECT_FALSE(frmWait->Visible());
}

class ValueBoxTest : public MainWindowTest, public ::testing::WithParamInterface<int> {
protected:
  forms::TEdit* Box(int i) const {
    forms::TEdit* const boxes[] = {main->Edit1, main->Edit2, main->Edit3, main->Edit4};
    return boxes[i];
  }
};

TEST_P(ValueBoxTest, ChangedBoxTakesEightByTypingAndPasting) {
  forms::TEdit* box = Box(GetParam());
  Type(box, "123456789");
  EXPECT_EQ(box->Text(), "12345678");
  // Only the changed box has its limit.
  for (int other = 0; other < 4; ++other) {
    if (other == GetParam()) continue;
    EXPECT_EQ(Box(other)->MaxLength(), 0) << "box " << other;
  }
  box->SetText("12345");
  // Puts the cursor at the end with nothing selected, so the paste adds to the five characters:
  // three of the six fit below the limit of eight.
  qtw::W(box)->end(false);
  Paste(box, "abcdef");
  EXPECT_EQ(box->Text(), "12345abc");
}

// The limit comes with a box's first change, too late for the paste that makes it: ten characters
// stay. From then on it holds, so K is refused, and after three backspaces x brings the seven to
// eight and y is refused.
TEST_P(ValueBoxTest, LongPasteAsFirstChangeStaysWhole) {
  forms::TEdit* box = Box(GetParam());
  Paste(box, "ABCDEFGHIJ");
  EXPECT_EQ(box->Text(), "ABCDEFGHIJ");
  Type(box, "K");
  EXPECT_EQ(box->Text(), "ABCDEFGHIJ");
  // Down to seven: one more character fits, and no second one.
  for (int i = 0; i < 3; ++i) QTest::keyClick(qtw::W(box), Qt::Key_Backspace);
  Type(box, "xy");
  EXPECT_EQ(box->Text(), "ABCDEFGx");
}

INSTANTIATE_TEST_SUITE_P(Boxes, ValueBoxTest, ::testing::Values(0, 1, 2, 3));

TEST_F(MainWindowTest, LongMinimumGoesOutWhole) {
  Paste(main->Edit1, "1234567890");
  Click(qtw::W(main->Send));
  EXPECT_EQ(Hex(WireSettled()), Hex("\x02" "01234567890\x03"s));
}

// AlarmsEntered is still 0 here, so no frame goes out, yet the port is open: the click opens it
// before it looks at the settings.
TEST_F(MainWindowTest, AlarmWithoutSettingsOpensPortSendsNothingAndReminds) {
  Click(qtw::W(main->Button2));
  EXPECT_TRUE(main->comms->Open());
  EXPECT_EQ(Hex(WireSettled()), "");
  EXPECT_EQ(main->Label2->Caption(), kReminder);
  EXPECT_TRUE(main->Timer1->Enabled());
  EXPECT_TRUE(failures_.empty());
}

TEST_F(MainWindowTest, AlarmWithSettingsSendsFrameAndLeavesLineAndTimer) {
  main->Timer1Timer(main->Timer1);  // the first tick: " ", timer off
  AlarmNumber = 2;
  AlarmAction = 1;
  AlarmsEntered = 1;
  Click(qtw::W(main->Button2));
  // Alarm number, then action, as digits: 2 and 1 give 32 31 between 02 and 03.
  EXPECT_EQ(Hex(WireSettled()), Hex("\x02" "21\x03"s));
  EXPECT_EQ(main->Label2->Caption(), " ");
  EXPECT_FALSE(main->Timer1->Enabled());
}

// Shows that a second reminder starts the count anew: had the first count gone on, the line would
// be cleared at 3000 ms, before the check at 3500.
TEST_F(MainWindowTest, ReminderClearsThreeSecondsAfterItsLastShowing) {
  Click(qtw::W(main->Button2));
  PumpFor(milliseconds(1000));
  Click(qtw::W(main->Button2));
  // 3500 ms after the first showing, 2500 ms after the second.
  PumpFor(milliseconds(2500));
  EXPECT_EQ(main->Label2->Caption(), kReminder);
  PumpFor(milliseconds(1000));
  EXPECT_EQ(main->Label2->Caption(), " ");
  EXPECT_FALSE(main->Timer1->Enabled());
}

TEST_F(MainWindowTest, ReminderClearsOnTimeWhenTheFrameIsSentMeanwhile) {
  Click(qtw::W(main->Button2));
  PumpFor(milliseconds(1000));
  AlarmNumber = 3;
  AlarmsEntered = 1;
  Click(qtw::W(main->Button2));
  EXPECT_EQ(Hex(WireSettled()), Hex("\x02" "30\x03"s));
  EXPECT_EQ(main->Label2->Caption(), kReminder);
  // With the quiet time in WireSettled this ends about 3650 ms after the reminder but only 2650 ms
  // after the send, so a send that restarted Timer1 would leave the reminder showing here.
  PumpFor(milliseconds(2500));
  EXPECT_EQ(main->Label2->Caption(), " ");
}

TEST_F(MainWindowTest, TickedSequenceSendsTriggerLowHighWithWaitWindow) {
  main->RadioGroup1->SetItemIndex(2);
  main->RadioGroup2->SetItemIndex(1);
  Click(qtw::W(main->CheckBox1));
  Type(main->Edit3, "500");
  Type(main->Edit4, "1000");
  // After the 8 come the letter, the set and the tick: item index 2 is G, set index 1, ticked 1.
  // After the 9 come the letter, the set, 0 for Low or 1 for High, and the text, so Low 500 is 9,
  // G, 1, 0, 500.
  const std::string trigger = "\x02" "8G11\x03", low = "\x02" "9G10500\x03",
                    high = "\x02" "9G111000\x03";
  struct Sample {
    std::string wire;
    bool waiting = false;
    std::string status;
  };
  std::vector<Sample> samples;
  std::string wire;
  for (const int at : {1000, 3000, 5000}) {
    // WireNow takes the bytes off the line, so wire collects them and each sample holds everything
    // sent so far.
    At(milliseconds(at), [&] {
      wire += WireNow();
      samples.push_back({wire, frmWait->Visible(), main->Label2->Caption()});
    });
  }
  Click(qtw::W(main->Button3));
  wire += WireSettled();
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(Hex(samples[0].wire), Hex(trigger));
  EXPECT_EQ(Hex(samples[1].wire), Hex(trigger + low));
  EXPECT_EQ(Hex(samples[2].wire), Hex(trigger + low + high));
  for (const Sample& s : samples) EXPECT_TRUE(s.waiting);
  // Timer1's first tick, 3000 ms after the window's creation, came on time
  // inside a wait.
  EXPECT_EQ(samples[0].status, "");
  EXPECT_EQ(samples[2].status, " ");
  EXPECT_EQ(Hex(wire), Hex(trigger + low + high));
  EXPECT_FALSE(frmWait->Visible());
  EXPECT_TRUE(failures_.empty());
}

// With CheckBox1 clear the sequence is the trigger alone, 8F00: letter F, set index 0, not ticked.
// The typed 77 and 88 do not reach the wire.
TEST_F(MainWindowTest, ClearSequenceSendsOneTriggerAndReadsNoLevels) {
  Type(main->Edit3, "77");
  Type(main->Edit4, "88");
  bool waiting = false;
  At(milliseconds(1000), [&] { waiting = frmWait->Visible(); });
  Click(qtw::W(main->Button3));
  EXPECT_TRUE(waiting);
  EXPECT_FALSE(frmWait->Visible());
  EXPECT_EQ(Hex(WireSettled()), Hex("\x02" "8F00\x03"s));
}

// Outer sequence ticked (three frames); during its first wait Send Minimum,
// then a second sequence with the box now clear (one frame), run whole. The
// outer one goes on with its frames as they were chosen at its start.
TEST_F(MainWindowTest, CommandsDuringAPacingWaitRunWholeInsideIt) {
  Click(qtw::W(main->CheckBox1));
  Type(main->Edit1, "5");
  Type(main->Edit3, "1");
  Type(main->Edit4, "2");
  const std::string outer_trigger = "\x02" "8F01\x03", minimum = "\x02" "05\x03",
                    nested = "\x02" "8F00\x03", low = "\x02" "9F001\x03", high = "\x02" "9F012\x03";
  std::string wire;
  // Both flags start at the opposite of what is expected, so a message that never runs fails the
  // test.
  bool waiting_in_nested = false;
  bool waiting_after_nested = true;
  std::string wire_after_nested;
  At(milliseconds(300), [&] { Click(qtw::W(main->Send)); });
  At(milliseconds(600), [&] {
    Click(qtw::W(main->CheckBox1));
    Click(qtw::W(main->Button3));  // returns when the nested sequence is done
    waiting_after_nested = frmWait->Visible();
  });
  At(milliseconds(1500), [&] {
    wire += WireNow();
    waiting_in_nested = frmWait->Visible();
  });
  // The outer wait was over when the nested one ended: its Low frame
  // followed at once.
  At(milliseconds(3300), [&] {
    wire += WireNow();
    // High is still held back by the wait after Low, so it turns up only in the final read.
    wire_after_nested = wire;
  });
  Click(qtw::W(main->Button3));
  wire += WireSettled();
  EXPECT_TRUE(waiting_in_nested);
  EXPECT_FALSE(waiting_after_nested);
  EXPECT_EQ(Hex(wire_after_nested), Hex(outer_trigger + minimum + nested + low));
  EXPECT_EQ(Hex(wire), Hex(outer_trigger + minimum + nested + low + high));
  EXPECT_FALSE(frmWait->Visible());
  EXPECT_TRUE(failures_.empty());
}

// Counts the showings of a window.
class ShowCounter final : public QObject {
public:
  // Watches the window from construction on; Qt drops the filter when the counter is destroyed, so
  // each case can have its own.
  explicit ShowCounter(QWidget* window) { window->installEventFilter(this); }
  int showings = 0;

protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Show) ++showings;
    return false;
  }
};

TEST_F(MainWindowTest, PortThatCannotOpenFailsEachCommandAtOnce) {
  MakeCom1Missing();
  const struct {
    const char* name;
    QWidget* button;
    // The color sequence brings up the wait window before it tries the port, so it has one showing
    // and must hide the window again when the opening fails; the plain sends do not show it.
    int wait_showings;
  } kCases[] = {{"Send Minimum", qtw::W(main->Send), 0},
                {"Send Maximum", qtw::W(main->Button1), 0},
                {"Send Alarm Value", qtw::W(main->Button2), 0},
                {"color sequence", qtw::W(main->Button3), 1}};
  Click(qtw::W(main->CheckBox1));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    failures_.clear();
    const ShowCounter wait_window(qtw::W(frmWait));
    const bool timer_before = main->Timer1->Enabled();
    // A message posted now runs during the click only if the handler
    // processes messages, as a pacing wait would.
    bool processed_during_click = false;
    At(milliseconds(0), [&] { processed_during_click = true; });
    Click(c.button);
    EXPECT_FALSE(processed_during_click);
    // ASSERT because failures_[0] is read next. One entry also shows that the ticked color
    // sequence gave up at its first frame instead of failing once for each of its three.
    ASSERT_EQ(failures_.size(), 1u);
    try {
      std::rethrow_exception(failures_[0]);
    } catch (const link::EAPDException& e) {
      EXPECT_EQ(e.ErrorCode(), link::EBadId::kCode);
    } catch (...) {
      ADD_FAILURE() << "not a port exception";
    }
    EXPECT_EQ(wait_window.showings, c.wait_showings);
    EXPECT_FALSE(frmWait->Visible());
    EXPECT_FALSE(main->comms->Open());
    // Even without alarm settings no reminder: the opening failed first.
    EXPECT_EQ(main->Label2->Caption(), "");
    EXPECT_EQ(main->Timer1->Enabled(), timer_before);
    // Runs the posted message while processed_during_click, which it writes to, still exists, and
    // before the next case begins.
    PumpFor(milliseconds(10));
  }
}

TEST_F(MainWindowTest, CommunicationsSetupSetsThePortNumber) {
  // 0, nothing recorded, stands for COM 1. The 5 comes before the last 1 so that the last case has
  // a change to make.
  const struct {
    std::int32_t recorded;
    std::uint16_t port;
  } kCases[] = {{0, 1}, {5, 5}, {1, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.recorded);
    ComPortNumber = c.recorded;
    bool modal = false;
    // The menu command blocks in the modal window until it closes, so the check and the Close must
    // be queued first; without the Close, Click would not return.
    At(milliseconds(50), [&] {
      modal = comsetup->Modal() && comsetup->Visible();
      comsetup->Close();
    });
    main->CommunicationsSetup1->Click();
    EXPECT_TRUE(modal);
    EXPECT_EQ(main->comms->ComNumber(), c.port);
  }
}

// Each window must be modal and visible while its command runs and hidden once it returns. A flag
// still false afterwards can also mean that the queued message never ran.
TEST_F(MainWindowTest, MenuCommandsOpenTheirWindowsModally) {
  const struct {
    const char* name;
    forms::TMenuItem* item;
    forms::TForm* window;
  } kCases[] = {{"alarm settings", main->AlarmSettings1, alarms}, {"help", main->Help1, Help}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    bool modal = false;
    At(milliseconds(50), [&] {
      modal = c.window->Modal() && c.window->Visible();
      c.window->Close();
    });
    c.item->Click();
    EXPECT_TRUE(modal);
    EXPECT_FALSE(c.window->Visible());
  }
}

}  // namespace
}  // namespace quorvel::ui::test
