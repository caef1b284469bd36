/*
 * Pumps the thread's messages, either everything waiting or one it blocks for, through the single
 * path of Deliver(). The quit flag and the input gate are shared by all loops, so a WM_QUIT taken
 * by a nested loop is still seen by the outer one until ClearQuit().
 */
#include "forms/win32/messageloop.h"

#include "forms/win32/formwindow.h"
#include "forms/win32/window.h"

#include <exception>

namespace quorvel::forms::win32 {
namespace {

bool g_quit_received = false;
MessageLoop::InputGate g_input_gate = nullptr;

bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

// The keyboard handling of the form the message is for; true when it took
// the message.
bool OfferToForm(const MSG& message) {
  if (message.hwnd == nullptr || !IsKeyMessage(message.message)) return false;
  // The focus is usually in a child control, so the form is found from the top-level window above
  // it.
  FormWindow* form = FormWindow::FromHandle(GetAncestor(message.hwnd, GA_ROOT));
  if (form == nullptr) return false;
  try {
    return form->PreTranslate(message);
  } catch (...) {
    // Kept from unwinding through the loop; the message counts as taken, so it is not dispatched
    // as well.
    HandOverException(std::current_exception());
    return true;
  }
}

}  // namespace

void MessageLoop::SetInputGate(InputGate gate) { g_input_gate = gate; }

void MessageLoop::Deliver(const MSG& message) {
  if (g_input_gate != nullptr && g_input_gate(message)) return;
  if (OfferToForm(message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

bool MessageLoop::DispatchPending() {
  bool any = false;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    any = true;
    if (message.message == WM_QUIT) {
      g_quit_received = true;
      // Messages queued behind the WM_QUIT are still delivered in this call.
      continue;
    }
    Deliver(message);
  }
  return any;
}

void MessageLoop::WaitForMessage(DWORD timeout_ms) {
  // MWMO_INPUTAVAILABLE also ends the wait for input an earlier peek has seen but left in the
  // queue; without it only newer input would.
  MsgWaitForMultipleObjectsEx(0, nullptr, timeout_ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void MessageLoop::WaitAndDeliverOne() {
  MSG message;
  // A failure gives -1 with no usable message, so neither branch below runs.
  const BOOL got = GetMessageW(&message, nullptr, 0, 0);
  if (got == 0) {
    g_quit_received = true;
  } else if (got > 0) {
    Deliver(message);
  }
}

bool MessageLoop::QuitReceived() { return g_quit_received; }

void MessageLoop::ClearQuit() { g_quit_received = false; }

ModalDisabling::ModalDisabling(HWND modal) : modal_(modal) {
  EnumThreadWindows(GetCurrentThreadId(), &ModalDisabling::Collect, reinterpret_cast<LPARAM>(this));
}

BOOL CALLBACK ModalDisabling::Collect(HWND hwnd, LPARAM self_param) {
  auto* self = reinterpret_cast<ModalDisabling*>(self_param);
  // Windows already disabled are passed over, so Release() does not enable what an outer modal
  // showing had disabled.
  if (hwnd == self->modal_ || !IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd)) return TRUE;
  if (self->count_ == static_cast<int>(std::size(self->windows_))) return FALSE;
  EnableWindow(hwnd, FALSE);
  self->windows_[self->count_++] = hwnd;
  return TRUE;
}

void ModalDisabling::Release() {
  for (int i = 0; i < count_; ++i) {
    if (IsWindow(windows_[i])) EnableWindow(windows_[i], TRUE);
  }
  // Makes a second Release(), such as the destructor's, do nothing.
  count_ = 0;
}

}  // namespace quorvel::forms::win32
