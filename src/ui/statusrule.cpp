/*
 * Turns each event into a StatusChange for the caller to apply and keeps no state between calls.
 */
#include "ui/statusrule.h"

namespace quorvel::ui {

// Exactly 1 sends the frame; every other value, 0 included, gives the reminder.
StatusChange OnAlarmSend(std::int32_t alarms_entered) {
  if (alarms_entered == 1) return {.caption = std::nullopt, .timer = TimerChange::kKeep, .send_alarm_frame = true};
  return {.caption = kAlarmReminder, .timer = TimerChange::kRestart, .send_alarm_frame = false};
}

StatusChange OnStatusTick() {
  return {.caption = kStatusCleared, .timer = TimerChange::kStop, .send_alarm_frame = false};
}

}  // namespace quorvel::ui
