#pragma once
// What the windows hold that a crash report should tell: the port number
// the communications setup recorded and the one the port has, whether the
// port is open, the last frame it queued (as hex bytes), the alarm
// selection and the color choices of the main window. One "Name: value"
// line each. Read on the GUI thread only (the windows' thread); before the
// main window exists only the process-wide choices are told.

#include <string>

namespace quorvel::ui {

std::string DescribeProgramState();

}  // namespace quorvel::ui
