#include "forms/win32/window.h"

#include "forms/win32/wintext.h"
#include "sys/exception.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <string>

namespace quorvel::forms::win32 {
namespace {

std::atomic<ExceptionSink> g_sink{nullptr};

// The Window* of a window of our classes sits in its class's extra window
// bytes at this offset. GWLP_USERDATA stays free for the control that a
// frame of ours may be (nativecontrol.h). Reading either is a plain lookup in
// the window's own data, where a window property is an atom search (and
// under Wine a call to its server) on every message.
constexpr int kObjectOffset = 0;

}  // namespace

void SetExceptionSink(ExceptionSink sink) { g_sink.store(sink); }

void HandOverException(std::exception_ptr error) noexcept {
  if (const ExceptionSink sink = g_sink.load()) {
    sink(error);
    return;
  }
  std::fputs("An exception reached a window procedure\n", stderr);
}

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

Window::~Window() {
  if (hwnd_ == nullptr) return;
  HWND hwnd = hwnd_;
  // From here on the procedure sees no object: the messages of the
  // destruction get the default processing.
  SetWindowLongPtrW(hwnd, kObjectOffset, 0);
  hwnd_ = nullptr;
  DestroyWindow(hwnd);
}

Window* Window::From(HWND hwnd) {
  // Ours when it runs our procedure (no window of ours is subclassed); a
  // window of another class has other data in its extra bytes, if any.
  if (hwnd == nullptr ||
      GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&Window::Procedure)) {
    return nullptr;
  }
  return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, kObjectOffset));
}

void Window::Create(const ClassSpec& window_class, DWORD ex_style, DWORD style, const wchar_t* text, HWND parent,
                    int x, int y, int width, int height, HMENU menu_or_id) {
  static std::set<std::wstring> registered;
  if (registered.insert(window_class.name).second) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = window_class.style;
    cls.lpfnWndProc = &Window::Procedure;
    cls.cbWndExtra = sizeof(LONG_PTR);
    cls.hInstance = Instance();
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = window_class.background;
    cls.lpszClassName = window_class.name;
    if (window_class.program_icon) {
      cls.hIcon = LoadIconW(Instance(), L"MAINICON");
      cls.hIconSm = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    }
    if (RegisterClassExW(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      registered.erase(window_class.name);
      throw sys::Exception("Cannot register the window class " + Narrow(window_class.name));
    }
  }
  HWND made = CreateWindowExW(ex_style, window_class.name, text, style, x, y, width, height, parent, menu_or_id,
                              Instance(), this);
  if (made == nullptr) throw sys::Exception("Cannot create a window of class " + Narrow(window_class.name));
}

LRESULT Window::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return Default(message, wparam, lparam);
}

LRESULT Window::Default(UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Window* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, kObjectOffset, reinterpret_cast<LONG_PTR>(self));
  } else {
    // Only windows of our classes run this procedure.
    self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, kObjectOffset));
  }
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  try {
    const LRESULT result = self->HandleMessage(message, wparam, lparam);
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(hwnd, kObjectOffset, 0);
      self->hwnd_ = nullptr;
    }
    return result;
  } catch (...) {
    HandOverException(std::current_exception());
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace quorvel::forms::win32
