#include "forms/win32/applicationwindow.h"

#include "forms/win32/wintext.h"

#include <memory>

namespace quorvel::forms::win32 {
namespace {

// Carries a posted task; lparam is the std::function it owns.
constexpr UINT kRunTask = WM_APP + 1;

}  // namespace

ApplicationWindow::ApplicationWindow(const std::wstring& title) {
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  Create({.name = L"QuorvelApplication", .program_icon = true}, 0,
         WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, title.c_str(), nullptr, x, y, 0,
         0);
  LoadProgramIcon();
}

std::wstring ApplicationWindow::Title() const { return WindowText(Handle()); }

void ApplicationWindow::SetTitle(const std::wstring& title) { SetWindowTextW(Handle(), title.c_str()); }

void ApplicationWindow::LoadProgramIcon() {
  HICON big = LoadIconW(Instance(), L"MAINICON");
  HICON small = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (big != nullptr) SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (small != nullptr) SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void ApplicationWindow::SetTaskButton(bool shown) {
  if (shown == (IsWindowVisible(Handle()) != FALSE)) return;
  ShowWindow(Handle(), shown ? SW_SHOWNOACTIVATE : SW_HIDE);
}

ApplicationWindow::StartRequest ApplicationWindow::TheStartRequest() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0) return StartRequest::kNormal;
  switch (startup.wShowWindow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      return StartRequest::kMinimized;
    case SW_SHOWMAXIMIZED:
      return StartRequest::kMaximized;
    default:
      return StartRequest::kNormal;
  }
}

void ApplicationWindow::ShowTaskButtonAtStart(StartRequest request) {
  const bool minimized = request == StartRequest::kMinimized;
  ShowWindow(Handle(), minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
  // Windows may have shown this first call with the start request itself
  // (a window of no size maximised, or minimised when not asked): put
  // right what was not asked for.
  if (!minimized && (IsIconic(Handle()) || IsZoomed(Handle()))) ShowWindow(Handle(), SW_SHOWNOACTIVATE);
}

void ApplicationWindow::HideOwnedUntilRestored() {
  // The owner was minimised before the form showed, so Windows did not hide
  // it; this hides it the way a minimising does (brought back at restore).
  ShowOwnedPopups(Handle(), FALSE);
}

void ApplicationWindow::Minimize() { ShowWindow(Handle(), SW_MINIMIZE); }

bool ApplicationWindow::Post(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  if (!PostMessageW(Handle(), kRunTask, 0, reinterpret_cast<LPARAM>(owned.get()))) return false;
  owned.release();  // the message owns it now
  return true;
}

void ApplicationWindow::ActivateLast() {
  if (last_active_ != nullptr && IsWindow(last_active_) && IsWindowVisible(last_active_) &&
      IsWindowEnabled(last_active_)) {
    SetActiveWindow(last_active_);
  }
}

LRESULT ApplicationWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      if (on_close) on_close();
      return 0;
    case kRunTask: {
      const std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
      if (*task) (*task)();
      return 0;
    }
    case WM_ACTIVATE:
      // Never stays active itself: the form that was active takes over.
      if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0) ActivateLast();
      return 0;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_RESTORE) {
        ShowWindow(Handle(), SW_RESTORE);
        // The windows a minimised start hid (a minimising's come back with
        // the restore itself).
        ShowOwnedPopups(Handle(), TRUE);
        ActivateLast();
        return 0;
      }
      break;
    default:
      break;
  }
  return Default(message, wparam, lparam);
}

}  // namespace quorvel::forms::win32
