#include "forms/display.h"

namespace quorvel::forms {

// A Windows program always has its desktop.
std::string NoDisplayReason() { return {}; }

}  // namespace quorvel::forms
