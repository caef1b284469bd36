#include "forms/tapplication.h"

#include "forms/tform.h"
#include "forms/title.h"
#include "forms/win32/impl.h"
#include "forms/win32/native.h"
#include "forms/win32/window.h"
#include "forms/win32/wintext.h"

#include <cstdio>
#include <string>

namespace quorvel::forms {
namespace {

// Where the window procedures hand an exception that reached them.
void ToApplication(std::exception_ptr error) noexcept {
  if (Application != nullptr) {
    Application->HandleException(error);
    return;
  }
  std::fputs("An exception reached a window procedure\n", stderr);
}

bool IsModifierKey(WPARAM key) {
  switch (key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

// Input for one of the program's forms while another one is shown modally
// (and is not its owner) is dropped; a key or button that goes down beeps,
// a modifier key alone does not. Windows keeps most of it away already, as
// the other forms are disabled; this also holds for input posted to them.
bool DroppedByModalShowing(const MSG& message) {
  const bool key = message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST;
  const bool mouse = message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST;
  if ((!key && !mouse) || message.hwnd == nullptr || Application == nullptr) return false;
  const TForm* modal = Application->ModalForm();
  if (modal == nullptr) return false;
  HWND root = GetAncestor(message.hwnd, GA_ROOT);
  if (win32::FormWindow::FromHandle(root) == nullptr) return false;  // not a form: not ours to block
  HWND modal_window = win32::FormHandle(modal);
  for (HWND owner = root; owner != nullptr; owner = GetWindow(owner, GW_OWNER)) {
    if (owner == modal_window) return false;
  }
  const bool refused =
      ((message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) && !IsModifierKey(message.wParam)) ||
      message.message == WM_LBUTTONDOWN || message.message == WM_RBUTTONDOWN ||
      message.message == WM_MBUTTONDOWN || message.message == WM_LBUTTONDBLCLK;
  if (refused) Application->Beep();
  return true;
}

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return win32::Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

namespace win32 {

HWND ApplicationHandle() {
  return Application != nullptr && Application->Native().window != nullptr ? Application->Native().window->Handle()
                                                                             : nullptr;
}

DWORD GuiThreadId() {
  HWND window = ApplicationHandle();
  return window != nullptr ? GetWindowThreadProcessId(window, nullptr) : 0;
}

bool PostToGuiThread(std::function<void()> task) {
  if (Application == nullptr || Application->Native().window == nullptr) return false;
  return Application->Native().window->Post(std::move(task));
}

}  // namespace win32

TApplication::TApplication(int& /*argc*/, char** /*argv*/) : impl_(std::make_unique<Impl>()) {
  impl_->annotations = std::make_unique<win32::AccessibilityAnnotations>();
  Application = this;
  win32::SetExceptionSink(&ToApplication);
  win32::MessageLoop::SetInputGate(&DroppedByModalShowing);
  title_ = TitleFromExecutable(ExecutablePath());
  impl_->window = std::make_unique<win32::ApplicationWindow>(win32::Widen(title_));
  impl_->window->on_close = [] {
    if (Application != nullptr && Application->MainForm() != nullptr) Application->MainForm()->Close();
  };
}

TApplication::~TApplication() {
  DestroyForms();
  DestroyOwned();
  impl_->window.reset();
  win32::MessageLoop::SetInputGate(nullptr);
  win32::SetExceptionSink(nullptr);
  if (Application == this) Application = nullptr;
}

std::string LowerCase(std::string_view utf8) {
  std::wstring wide = win32::Widen(utf8);
  if (!wide.empty()) CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return win32::Narrow(wide);
}

void TApplication::SetIcon(std::string_view resource_name) {
  // The forms' class icon is MAINICON already; the application window shows
  // the one named here on the task-bar button.
  const std::wstring name = win32::Widen(resource_name);
  HICON big = LoadIconW(GetModuleHandleW(nullptr), name.c_str());
  if (big == nullptr) return;
  HWND window = impl_->window->Handle();
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  HICON small_icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), name.c_str(), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                   LR_DEFAULTCOLOR));
  if (small_icon != nullptr) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
}

void TApplication::PumpMessages(bool wait, std::chrono::milliseconds max_wait) {
  if (wait && max_wait <= std::chrono::milliseconds::zero()) {
    // The next message, pending or arriving, in one call; what follows it is
    // the next round's.
    win32::MessageLoop::WaitAndDeliverOne();
  } else if (!win32::MessageLoop::DispatchPending() && wait) {
    win32::MessageLoop::WaitForMessage(static_cast<DWORD>(max_wait.count()));
    win32::MessageLoop::DispatchPending();
  }
  // A quit posted by someone else (the system ending the session) is a quit
  // request like the main form's closing.
  if (win32::MessageLoop::QuitReceived()) {
    win32::MessageLoop::ClearQuit();
    Terminate();
  }
}

void TApplication::WakeUp() {
  if (impl_->window != nullptr) PostMessageW(impl_->window->Handle(), WM_NULL, 0, 0);
}

void TApplication::NativeBeep(TSound sound) { MessageBeep(sound == TSound::Error ? MB_ICONHAND : MB_OK); }

}  // namespace quorvel::forms
