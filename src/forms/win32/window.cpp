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

// Marks the windows of our classes: their user data is a Window*.
constexpr wchar_t kOwnWindowProperty[] = L"quorvel.window";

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
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  RemovePropW(hwnd, kOwnWindowProperty);
  hwnd_ = nullptr;
  DestroyWindow(hwnd);
}

Window* Window::From(HWND hwnd) {
  if (hwnd == nullptr || GetPropW(hwnd, kOwnWindowProperty) == nullptr) return nullptr;
  return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void Window::Create(const ClassSpec& window_class, DWORD ex_style, DWORD style, const wchar_t* text, HWND parent,
                    int x, int y, int width, int height, HMENU menu_or_id) {
  static std::set<std::wstring> registered;
  if (registered.insert(window_class.name).second) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = window_class.style;
    cls.lpfnWndProc = &Window::Procedure;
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
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    SetPropW(hwnd, kOwnWindowProperty, reinterpret_cast<HANDLE>(1));
  } else {
    self = From(hwnd);
  }
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  try {
    const LRESULT result = self->HandleMessage(message, wparam, lparam);
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      RemovePropW(hwnd, kOwnWindowProperty);
      self->hwnd_ = nullptr;
    }
    return result;
  } catch (...) {
    HandOverException(std::current_exception());
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace quorvel::forms::win32
