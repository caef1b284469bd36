/*
 * Turns converter commands into byte strings: each builder joins its command digits, letters and
 * value text into a payload, and one shared helper wraps it between STX and ETX.
 */
#include "link/frames.h"

#include <string>

namespace quorvel::link {
namespace {

sys::AnsiString Frame(std::string_view payload) {
  sys::AnsiString frame;
  // Two more bytes than the payload, for STX and ETX.
  frame.reserve(payload.size() + 2);
  frame += kStx;
  frame += payload;
  frame += kEtx;
  return frame;
}

}  // namespace

sys::AnsiString BuildMinimumFrame(std::string_view value) {
  return Frame(std::string("0").append(value));
}

sys::AnsiString BuildMaximumFrame(std::string_view value) {
  return Frame(std::string("7").append(value));
}

sys::AnsiString BuildAlarmFrame(int alarm_number, int action) {
  // Alarm 3 with action 1 gives the payload "31".
  return Frame(std::to_string(alarm_number) + std::to_string(action));
}

sys::AnsiString BuildColorTriggerFrame(char color_letter, int set_index, bool enabled) {
  // F, 1, true gives the payload "8F11".
  return Frame(std::string("8") + color_letter + std::to_string(set_index) + (enabled ? '1' : '0'));
}

sys::AnsiString BuildColorLevelFrame(char color_letter, int set_index, Level level,
                                     std::string_view value) {
  // G, 0, High, "12.5" gives the payload "9G0112.5".
  return Frame((std::string("9") + color_letter + std::to_string(set_index) +
                (level == Level::High ? '1' : '0'))
                   .append(value));
}

}  // namespace quorvel::link
