#include "forms/win32/timerwindow.h"

#include "forms/win32/window.h"

#include <map>

namespace quorvel::forms::win32 {
namespace {

class TimerWindow final : public Window {
public:
  TimerWindow() {
    Create({.name = L"QuorvelTimers"}, 0, 0, L"", HWND_MESSAGE, 0, 0, 0, 0);
  }

  static TimerWindow& Instance() {
    static TimerWindow* const window = new TimerWindow();  // lives with the thread's queue
    return *window;
  }

  std::map<UINT_PTR, NativeTimer*> timers;
  UINT_PTR next_id = 1;

protected:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message != WM_TIMER) return Default(message, wparam, lparam);
    const auto found = timers.find(static_cast<UINT_PTR>(wparam));
    // A tick taken from the queue after the timer was stopped is dropped.
    if (found == timers.end() || !found->second->Running()) return 0;
    if (found->second->on_tick) found->second->on_tick();
    return 0;
  }
};

}  // namespace

NativeTimer::NativeTimer() : id_(TimerWindow::Instance().next_id++) {
  TimerWindow::Instance().timers.emplace(id_, this);
}

NativeTimer::~NativeTimer() {
  Stop();
  TimerWindow::Instance().timers.erase(id_);
}

void NativeTimer::Start(unsigned interval_ms) {
  // SetTimer on a running id replaces it: a fresh count.
  SetTimer(TimerWindow::Instance().Handle(), id_, interval_ms, nullptr);
  running_ = true;
}

void NativeTimer::Stop() {
  if (!running_) return;
  KillTimer(TimerWindow::Instance().Handle(), id_);
  running_ = false;
}

}  // namespace quorvel::forms::win32
