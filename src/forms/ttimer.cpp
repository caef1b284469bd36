#include "forms/ttimer.h"

namespace quorvel::forms {

TTimer::TTimer(TObject* owner) : QObject(owner) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setSingleShot(false);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Dispatch(OnTimer, this); });
  Restart();  // created enabled, counting from now
}

void TTimer::SetInterval(int interval_ms) {
  if (interval_ms == interval_ms_) return;
  interval_ms_ = interval_ms;
  if (enabled_) Restart();
}

void TTimer::SetEnabled(bool enabled) {
  // Qt's start() on a running timer restarts its count: the same value must
  // change nothing.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled_) {
    Restart();
  } else {
    timer_.stop();
  }
}

void TTimer::Restart() {
  if (interval_ms_ > 0) {
    timer_.start(interval_ms_);
  } else {
    timer_.stop();
  }
}

}  // namespace quorvel::forms
