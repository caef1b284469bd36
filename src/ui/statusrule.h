#pragma once
// The rule of the main window's status line (Label2) and its Timer1, decided
// without widgets: what Send Alarm Value and a tick of Timer1 do to the pair.
// Tmain applies the answer to its controls; nothing here touches a widget.
//
// Send Alarm Value either sends the Alarm frame, leaving line and timer as
// they are, or, while the alarm settings have never been confirmed, shows the
// reminder and restarts the timer, so a reminder always clears 3000 ms after
// it was last shown. A tick clears the line to a single blank and stops the
// timer. A failed opening of the port raises before any of this is asked, so
// it changes neither.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::ui {

inline constexpr std::string_view kAlarmReminder = "  Enter Alarm Settings First!";
inline constexpr std::string_view kStatusCleared = " ";
// How long the reminder stays, and Timer1's interval.
inline constexpr std::chrono::milliseconds kStatusHold{3000};

enum class TimerChange {
  kKeep,     // leave Timer1 as it is
  kStop,     // switch it off
  kRestart,  // off, then on: a fresh count of kStatusHold
};

struct StatusChange {
  std::optional<std::string_view> caption;  // new text of the line; none: unchanged
  TimerChange timer = TimerChange::kKeep;
  bool send_alarm_frame = false;
};

// Send Alarm Value, once the port is open. `alarms_entered` is 1 once the
// alarm settings dialog has been confirmed with OK.
StatusChange OnAlarmSend(std::int32_t alarms_entered);

// A tick of Timer1.
StatusChange OnStatusTick();

}  // namespace quorvel::ui
