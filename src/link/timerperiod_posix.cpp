#include "link/timerperiod.h"

namespace quorvel::link {

// The POSIX clocks already run at their finest resolution: nothing to ask for.
TimerPeriod::TimerPeriod() = default;
TimerPeriod::~TimerPeriod() = default;

}  // namespace quorvel::link
