// The status line and Timer1 rule, played over time against a small model of
// the line and a one-shot timer, the way Tmain applies it.
#include "ui/statusrule.h"
#include "support/qtwidgets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::ui {
namespace {

// Label2 and Timer1 as Tmain drives them: a restart counts kStatusHold from
// now, a stop cancels, keep leaves the running count alone.
class StatusModel {
public:
  void Apply(const StatusChange& change) {
    if (change.caption) line_ = std::string(*change.caption);
    switch (change.timer) {
      case TimerChange::kKeep: break;
      case TimerChange::kStop: due_ = -1; break;
      case TimerChange::kRestart: due_ = now_ + kStatusHold.count(); break;
    }
    if (change.send_alarm_frame) ++frames_sent_;
  }
  void AdvanceTo(std::int64_t ms) {
    while (due_ >= 0 && due_ <= ms) {
      now_ = due_;
      Apply(OnStatusTick());
    }
    now_ = ms;
  }
  const std::string& line() const { return line_; }
  int frames_sent() const { return frames_sent_; }

private:
  std::string line_;
  std::int64_t now_ = 0;
  std::int64_t due_ = kStatusHold.count();  // on from the window's creation
  int frames_sent_ = 0;
};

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

TEST(StatusRule, LineFollowsAlarmClicksAndTicks) {
  const Case kCases[] = {
      {"untouched line before the first tick", {}, 2999, "", 0},
      {"first tick blanks the empty line", {}, 3000, " ", 0},
      {"reminder shows", {{5000, 0}}, 7999, "  Enter Alarm Settings First!", 0},
      {"reminder clears 3000 ms later", {{5000, 0}}, 8000, " ", 0},
      {"second click counts from itself", {{5000, 0}, {7000, 0}}, 9999,
       "  Enter Alarm Settings First!", 0},
      {"second click clears 3000 ms after it", {{5000, 0}, {7000, 0}}, 10000, " ", 0},
      {"sent frame leaves the line alone", {{5000, 1}}, 20000, " ", 1},
      // Settings confirmed while the reminder shows, then a send before the
      // tick: the reminder still clears on time instead of staying for good.
      {"reminder then send clears on time", {{5000, 0}, {6000, 1}}, 8000, " ", 1},
      {"reminder then send still shows before", {{5000, 0}, {6000, 1}}, 7999,
       "  Enter Alarm Settings First!", 1},
      {"reminder at start before the first tick", {{1000, 0}}, 3500,
       "  Enter Alarm Settings First!", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StatusModel model;
    for (const AlarmClick& click : c.clicks) {
      model.AdvanceTo(click.at_ms);
      model.Apply(OnAlarmSend(click.alarms_entered));
    }
    model.AdvanceTo(c.look_at_ms);
    EXPECT_EQ(model.line(), c.expected_line);
    EXPECT_EQ(model.frames_sent(), c.expected_frames);
  }
}

TEST(StatusRule, OnlyOneConfirmsTheSettings) {
  for (const std::int32_t entered : {0, 2, -1}) {
    SCOPED_TRACE(entered);
    EXPECT_FALSE(OnAlarmSend(entered).send_alarm_frame);
  }
  EXPECT_TRUE(OnAlarmSend(1).send_alarm_frame);
}

}  // namespace
}  // namespace quorvel::ui
