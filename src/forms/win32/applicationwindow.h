#pragma once
// The application's hidden top-level window: it carries the program's
// title and icon and owns the task-bar button, as the classic library's
// application window does. It is a captioned popup of no size, shown
// (without activation) while the main form is, so Windows gives it the
// task-bar button; the main form is owned by it and so has none of its own.
// Choosing the button brings back the form that was active last; Close on
// it closes the main form; minimising the main form minimises it instead,
// which hides every window it owns with it. A start-up request to run
// minimised (a shortcut's "Run: Minimized") minimises it too, never the
// main form, so the button brings the form back. Work handed over from
// another thread (Post) runs as one of its messages.

#include "forms/win32/window.h"

#include <functional>
#include <string>

namespace quorvel::forms::win32 {

class ApplicationWindow final : public Window {
public:
  explicit ApplicationWindow(const std::wstring& title);

  std::wstring Title() const;
  void SetTitle(const std::wstring& title);
  // MAINICON, big and small (the class icon of every form as well).
  void LoadProgramIcon();

  // How the process was asked to show its main window (STARTUPINFO's
  // wShowWindow): minimised, maximised or normally.
  enum class StartRequest { kNormal, kMinimized, kMaximized };
  static StartRequest TheStartRequest();

  void SetTaskButton(bool shown);
  // The task-bar button at the main form's first showing: shown, normal or
  // minimised by the start request; the process's first ShowWindow call,
  // the one Windows may answer with the start request whatever it asks.
  void ShowTaskButtonAtStart(StartRequest request);
  // After the main form's first showing of a minimised start: its owned
  // windows hidden until the button restores it.
  void HideOwnedUntilRestored();
  void Minimize();
  // The form to bring back when the task-bar button is chosen.
  void SetLastActive(HWND form) { last_active_ = form; }

  // Runs task on the window's (the GUI) thread from its message loop;
  // false when it cannot be posted. Any thread.
  bool Post(std::function<void()> task);

  std::function<void()> on_close;

protected:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
  void ActivateLast();

  HWND last_active_ = nullptr;
};

}  // namespace quorvel::forms::win32
