#pragma once
// The native windows behind the form layer's objects on Win32, for code
// that must reach them: the tests' driver (messages and input sent to the
// real controls).

#include <windows.h>

#include <functional>

namespace quorvel::forms {
class TControl;
class TForm;
class TMainMenu;
class TPageControl;
class TRadioGroup;
}  // namespace quorvel::forms

namespace quorvel::forms::win32 {

HWND FormHandle(const TForm* form);
// The control's own window (a radio group's frame, a bevel's).
HWND Handle(const TControl* control);
// A radio group's item window; nullptr out of range.
HWND ItemHandle(const TRadioGroup* group, int index);
// The application's hidden window that owns the task-bar button.
HWND ApplicationHandle();
// The thread the application's windows belong to (0 without one).
DWORD GuiThreadId();
// Runs task on that thread from its message loop; false when there is no
// application or the task cannot be posted. Any thread.
bool PostToGuiThread(std::function<void()> task);
HMENU MenuHandle(const TMainMenu* menu);
// A page control's text box of page `index`; nullptr out of range.
HWND PageHandle(const TPageControl* pages, int index);

}  // namespace quorvel::forms::win32
