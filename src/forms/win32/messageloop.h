#pragma once
// Taking and dispatching the thread's window messages, for the message loop
// of the application, the nested processing inside a handler and a modal
// showing. Every message goes through Deliver(): input is first shown to the
// input gate (which drops what a modal showing refuses), a key message then
// to the keyboard handling of the form it belongs to, and what neither takes
// is translated and dispatched.
//
// Waiting always blocks, in GetMessageW until a message arrives (one call to
// take and wait, as a plain Win32 loop makes: under Wine every call that
// looks at the queue is a trip to its server) or in
// MsgWaitForMultipleObjectsEx while the wait has a limit; nothing here spins
// or sleeps.
// A WM_QUIT taken from the queue is only noted (QuitReceived); the caller
// decides when it ends anything.

#include <windows.h>

namespace quorvel::forms::win32 {

class MessageLoop final {
public:
  MessageLoop() = delete;

  // True when the message is dropped.
  using InputGate = bool (*)(const MSG& message);
  static void SetInputGate(InputGate gate);

  static void Deliver(const MSG& message);
  // Dispatches every message waiting now; true when there was any.
  static bool DispatchPending();
  // Blocks until a message is waiting or timeout_ms have passed (INFINITE:
  // no limit).
  static void WaitForMessage(DWORD timeout_ms);
  // Blocks until a message arrives and delivers it (a WM_QUIT is noted).
  static void WaitAndDeliverOne();

  static bool QuitReceived();
  static void ClearQuit();
};

// While it exists, every other visible top-level window of the thread is
// disabled, so only the modal window takes input. Release() (or the end of
// its life) enables exactly those again.
class ModalDisabling final {
public:
  explicit ModalDisabling(HWND modal);
  ~ModalDisabling() { Release(); }
  ModalDisabling(const ModalDisabling&) = delete;
  ModalDisabling& operator=(const ModalDisabling&) = delete;

  void Release();

private:
  static BOOL CALLBACK Collect(HWND hwnd, LPARAM self);

  HWND modal_;
  HWND windows_[64] = {};
  int count_ = 0;
};

}  // namespace quorvel::forms::win32
