#pragma once
// Whether the program's windows have a display to go on, asked before the
// application object is made (which cannot be made without one).
//
// Port: the backend defines it. On Windows there is always a desktop.

#include <string>

namespace quorvel::forms {

// Empty when the windows can be shown; otherwise why not, as a short
// clause for a message ("DISPLAY is not set").
std::string NoDisplayReason();

}  // namespace quorvel::forms
