#pragma once
// For the Win32 tests: another window, on a thread of its own, that holds the
// clipboard open, as a second program would. It holds it for `hold` when one
// is given, else until the holder goes. Opened() says whether it got it.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace quorvel::test {

class ClipboardHolder final {
public:
  explicit ClipboardHolder(std::optional<std::chrono::milliseconds> hold = std::nullopt)
      : thread_([this, hold] {
          HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
          opened_ = owner != nullptr && OpenClipboard(owner);
          ready_ = true;
          if (opened_) {
            const auto until = std::chrono::steady_clock::now() + hold.value_or(std::chrono::milliseconds(0));
            while (!release_ && (!hold || std::chrono::steady_clock::now() < until)) Sleep(5);
            CloseClipboard();
          }
          if (owner != nullptr) DestroyWindow(owner);
        }) {
    while (!ready_) Sleep(1);
  }
  ~ClipboardHolder() {
    release_ = true;
    thread_.join();
  }
  ClipboardHolder(const ClipboardHolder&) = delete;
  ClipboardHolder& operator=(const ClipboardHolder&) = delete;
  bool Opened() const { return opened_; }

private:
  std::atomic<bool> ready_{false};
  std::atomic<bool> opened_{false};
  std::atomic<bool> release_{false};
  std::thread thread_;
};

}  // namespace quorvel::test
