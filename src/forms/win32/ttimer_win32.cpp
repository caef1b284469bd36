/*
 * Runs a TTimer on the native timer held in its Impl, whose ticks are dispatched to OnTimer.
 */
#include "forms/ttimer.h"

#include "forms/win32/impl.h"

namespace quorvel::forms {

TTimer::TTimer(TObject* owner) : TObject(owner), impl_(std::make_unique<Impl>()) {
  // Set before Restart(), so the handler is in place for the first tick.
  impl_->timer.on_tick = [this] { Dispatch(OnTimer, this); };
  Restart();  // created enabled, counting from now
}

TTimer::~TTimer() = default;

void TTimer::StartNative() { impl_->timer.Start(static_cast<unsigned>(interval_ms_)); }

void TTimer::StopNative() { impl_->timer.Stop(); }

}  // namespace quorvel::forms
