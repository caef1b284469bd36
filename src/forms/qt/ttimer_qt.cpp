/*
 * Backs the timer object with a repeating, precise QTimer whose timeouts are dispatched to
 * OnTimer.
 */
#include "forms/ttimer.h"

#include "forms/qt/impl.h"

namespace quorvel::forms {

TTimer::TTimer(TObject* owner) : TObject(owner), impl_(std::make_unique<Impl>()) {
  impl_->timer.setTimerType(Qt::PreciseTimer);
  impl_->timer.setSingleShot(false);
  QObject::connect(&impl_->timer, &QTimer::timeout, &impl_->timer, [this] { Dispatch(OnTimer, this); });
  Restart();  // created enabled, counting from now
}

TTimer::~TTimer() = default;

// On a timer already running, start() begins the interval afresh.
void TTimer::StartNative() { impl_->timer.start(interval_ms_); }

void TTimer::StopNative() { impl_->timer.stop(); }

}  // namespace quorvel::forms
