#pragma once
// Timers on the GUI thread: SetTimer on one hidden message-only window of
// our own, its WM_TIMER messages handed to the timer they belong to. A
// timer's tick is a message of the queue, so it also fires inside a nested
// message processing (a pacing wait, a modal showing).

#include <windows.h>

#include <functional>

namespace quorvel::forms::win32 {

class NativeTimer final {
public:
  NativeTimer();
  ~NativeTimer();  // stops it
  NativeTimer(const NativeTimer&) = delete;
  NativeTimer& operator=(const NativeTimer&) = delete;

  // Starts a fresh count of `interval_ms` (restarting a running one).
  void Start(unsigned interval_ms);
  void Stop();
  bool Running() const { return running_; }

  std::function<void()> on_tick;

private:
  UINT_PTR id_;
  bool running_ = false;
};

}  // namespace quorvel::forms::win32
