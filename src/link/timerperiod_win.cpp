#include "link/timerperiod.h"

#include <windows.h>
#include <mmsystem.h>

namespace quorvel::link {

// Asks the multimedia timer for its smallest period. A timer that reports no
// capabilities, or refuses the period, is left as it was; the destructor then
// has nothing to give back.
TimerPeriod::TimerPeriod() {
  TIMECAPS caps{};
  if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR) return;
  if (timeBeginPeriod(caps.wPeriodMin) != TIMERR_NOERROR) return;
  period_ms_ = caps.wPeriodMin;
}

TimerPeriod::~TimerPeriod() {
  if (period_ms_ != 0) timeEndPeriod(period_ms_);
}

}  // namespace quorvel::link
