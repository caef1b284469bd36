#pragma once
// Builders of the converter's command frames: STX, a command digit, a
// payload, ETX. Plain functions of their inputs; none of them fails and none
// checks or changes a value text: it goes out byte for byte.

#include <string_view>

#include "sys/ansistring.h"

namespace quorvel::link {

inline constexpr char kStx = '\x02';
inline constexpr char kEtx = '\x03';

enum class Level { Low, High };

// STX '0' value ETX
sys::AnsiString BuildMinimumFrame(std::string_view value);
// STX '7' value ETX
sys::AnsiString BuildMaximumFrame(std::string_view value);
// STX alarm-number action ETX, both in plain decimal (alarm 1..6, action 0 below / 1 above)
sys::AnsiString BuildAlarmFrame(int alarm_number, int action);
// STX '8' letter set-index enable ETX (letter F, Y or G; set index 0 or 1)
sys::AnsiString BuildColorTriggerFrame(char color_letter, int set_index, bool enabled);
// STX '9' letter set-index level value ETX (level 0 low, 1 high)
sys::AnsiString BuildColorLevelFrame(char color_letter, int set_index, Level level,
                                     std::string_view value);

}  // namespace quorvel::link
