// The status line and Timer1, played over time on the main window itself:
// Send Alarm Value is clicked, Timer1's ticks are delivered to Tmain, and the
// line, the timer and the wire are read back from the window and the port.
//
// Time is the test's own: Timer1 keeps its 3000 ms as the interval of the
// timeline but is set never to fire on the wall clock, and the test delivers
// each tick when the timeline reaches it. Whether a click restarted Timer1
// is read from Tmain: the timer is switched off before the click, so it is
// on afterwards only if the click started a fresh count. (That a restart
// counts from itself on the wall clock is the main window test's
// ReminderClearsThreeSecondsAfterItsLastShowing.)
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "forms/tlabel.h"
#include "forms/ttimer.h"
#include "main_fixture.h"
#include "support/qtwidgets.h"
#include "ui/alarmdlg.h"
#include "ui/main.h"
#include "ui/statusrule.h"

namespace quorvel::ui {
namespace {

struct AlarmClick {
  std::int64_t at_ms;
  std::int32_t alarms_entered;
};

struct Case {
  const char* name;
  std::vector<AlarmClick> clicks;
  std::int64_t look_at_ms;
  const char* expected_line;
  int expected_frames;
};

const Case kCases[] = {
    {"untouched line before the first tick", {}, 2999, "", 0},
    {"first tick blanks the empty line", {}, 3000, " ", 0},
    {"reminder shows", {{5000, 0}}, 7999, "  Enter Alarm Settings First!", 0},
    {"reminder clears 3000 ms later", {{5000, 0}}, 8000, " ", 0},
    {"second click counts from itself", {{5000, 0}, {7000, 0}}, 9999, "  Enter Alarm Settings First!", 0},
    {"second click clears 3000 ms after it", {{5000, 0}, {7000, 0}}, 10000, " ", 0},
    {"sent frame leaves the line alone", {{5000, 1}}, 20000, " ", 1},
    // Settings confirmed while the reminder shows, then a send before the
    // tick: the reminder still clears on time instead of staying for good.
    {"reminder then send clears on time", {{5000, 0}, {6000, 1}}, 8000, " ", 1},
    {"reminder then send still shows before", {{5000, 0}, {6000, 1}}, 7999, "  Enter Alarm Settings First!", 1},
    {"reminder at start before the first tick", {{1000, 0}}, 3500, "  Enter Alarm Settings First!", 0},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class StatusTimeline : public test::MainWindowTest, public ::testing::WithParamInterface<Case> {
protected:
  // Timer1's interval on the timeline; on the wall clock it never fires.
  void SetUp() override {
    MainWindowTest::SetUp();
    interval_ = main->Timer1->Interval();
    main->Timer1->SetInterval(kNever);
    // On from the window's creation, the timeline's 0.
    due_ = main->Timer1->Enabled() ? std::optional<std::int64_t>(interval_) : std::nullopt;
  }

  // Delivers every tick due up to `ms`, as Timer1 would.
  void AdvanceTo(std::int64_t ms) {
    while (due_ && *due_ <= ms) {
      now_ = *due_;
      main->Timer1Timer(main->Timer1);
      due_ = main->Timer1->Enabled() ? std::optional<std::int64_t>(now_ + interval_) : std::nullopt;
    }
    now_ = ms;
  }

  void ClickSendAlarm() {
    const bool was_on = main->Timer1->Enabled();
    main->Timer1->SetEnabled(false);
    QTest::mouseClick(qtw::W(main->Button2), Qt::LeftButton);
    if (main->Timer1->Enabled()) {
      due_ = now_ + interval_;  // a fresh count from the click
    } else if (was_on) {
      main->Timer1->SetEnabled(true);  // left alone: the running count goes on
    }
  }

  static constexpr int kNever = 24 * 60 * 60 * 1000;
  std::int64_t interval_ = 0;
  std::int64_t now_ = 0;
  std::optional<std::int64_t> due_;
};

TEST_P(StatusTimeline, LineFollowsAlarmClicksAndTicks) {
  const Case& c = GetParam();
  for (const AlarmClick& click : c.clicks) {
    AdvanceTo(click.at_ms);
    AlarmsEntered = click.alarms_entered;
    ClickSendAlarm();
  }
  AdvanceTo(c.look_at_ms);
  EXPECT_EQ(main->Label2->Caption(), c.expected_line);
  // Timer1 runs while the line waits to be cleared, and a tick stops it.
  EXPECT_EQ(main->Timer1->Enabled(), std::string(c.expected_line) != " ");
  const std::string wire = WireSettled();
  EXPECT_EQ(std::count(wire.begin(), wire.end(), '\x03'), c.expected_frames) << test::Hex(wire);
  EXPECT_TRUE(failures_.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusTimeline, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(StatusRule, OnlyOneConfirmsTheSettings) {
  for (const std::int32_t entered : {0, 2, -1}) {
    SCOPED_TRACE(entered);
    EXPECT_FALSE(OnAlarmSend(entered).send_alarm_frame);
  }
  EXPECT_TRUE(OnAlarmSend(1).send_alarm_frame);
}

}  // namespace
}  // namespace quorvel::ui
