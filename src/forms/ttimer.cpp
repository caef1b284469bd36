#include "forms/ttimer.h"

namespace quorvel::forms {

void TTimer::SetInterval(int interval_ms) {
  if (interval_ms == interval_ms_) return;
  interval_ms_ = interval_ms;
  if (enabled_) Restart();
}

void TTimer::SetEnabled(bool enabled) {
  // A native start on a running timer restarts its count: the same value
  // must change nothing.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_) {
    Restart();
  } else {
    StopNative();
  }
}

void TTimer::Restart() {
  if (interval_ms_ > 0) {
    StartNative();
  } else {
    StopNative();
  }
}

}  // namespace quorvel::forms
