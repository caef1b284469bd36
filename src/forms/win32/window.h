#pragma once
// A window of one of our own window classes (forms, the application window,
// radio group frames), and the one window procedure they all share.
//
// The procedure finds the C++ object behind the handle and calls its
// HandleMessage(). No exception ever leaves it: one that escapes goes to
// the exception sink (the application's exception handling) and the message
// then gets Windows' default processing. Windows of other classes (the
// native controls) never run our code inside their own procedures; their
// notifications reach us through their parent's HandleMessage().

#include <windows.h>

#include <exception>

namespace quorvel::forms::win32 {

// Where an exception caught at a window procedure goes. Unset: stderr.
using ExceptionSink = void (*)(std::exception_ptr) noexcept;
void SetExceptionSink(ExceptionSink sink);
void HandOverException(std::exception_ptr error) noexcept;

// The module's instance handle (the executable's).
HINSTANCE Instance();

class Window {
public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // Destroys the window if it still exists.
  virtual ~Window();

  HWND Handle() const { return hwnd_; }
  // The object behind a window of our classes, nullptr for any other.
  static Window* From(HWND hwnd);

protected:
  Window() = default;

  struct ClassSpec {
    const wchar_t* name;
    UINT style = 0;
    HBRUSH background = nullptr;
    bool program_icon = false;  // MAINICON as the class icon
  };
  // Registers the class on first use, then creates the window with this
  // object behind it. Raises sys::Exception when Windows refuses.
  void Create(const ClassSpec& window_class, DWORD ex_style, DWORD style, const wchar_t* text, HWND parent,
              int x, int y, int width, int height, HMENU menu_or_id = nullptr);

  // The window's messages; the default is DefWindowProcW.
  virtual LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Default(UINT message, WPARAM wparam, LPARAM lparam);

private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  HWND hwnd_ = nullptr;
};

}  // namespace quorvel::forms::win32
