#pragma once
// Start-up and shutdown of the program, from after the crash reporter's
// installation to just before its removal (main() does those two).
//
// Start-up, in order: the application object (its title from the
// executable's file name, the icon MAINICON, escaped exceptions handed to the
// crash reporter), the timer period, then the six windows, each once, with the
// application as owner: main (the main form), comsetup, Help, alarms,
// alarmhelp, frmWait. All stay hidden until Run() shows the main window.
// Shutdown: the windows are destroyed in the reverse order, main last (its
// port closes with it, unsent bytes dropped), then the timer period is given
// back and the application object freed.
//
// A failure while the windows are created is reported and ends the program
// with exit code 1 before any window was shown; so does one that escapes the
// message loop itself. The port is not opened here. Without a display to
// show the windows on, RunProgram says so in one line on stderr and returns
// 1 before anything is made.

#include <exception>
#include <functional>
#include <memory>

namespace quorvel::forms {
class TApplication;
}  // namespace quorvel::forms

namespace quorvel::link {
class TimerPeriod;
}  // namespace quorvel::link

namespace quorvel::app {

class Program final {
public:
  using Reporter = std::function<void(std::exception_ptr)>;
  using WindowCreation = std::function<void(forms::TApplication&)>;

  // argc must outlive the program. `report` takes every exception that
  // escapes a handler; `report_ending` one that ends the program (the window
  // creation's), `report` where it is empty.
  Program(int& argc, char** argv, Reporter report, Reporter report_ending = {});
  // Destroys the windows (if still there), then the timer period and the
  // application object.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Creates the six windows in their order and stores each in its global.
  // False when a failure was reported; the windows made so far are then
  // destroyed again and none was shown.
  bool CreateWindows(const WindowCreation& create = CreateTheWindows);
  // The message loop: shows the main window and returns 0 once it has closed.
  int Run();
  // Destroys the windows in the reverse order of their creation, main last,
  // and clears their globals.
  void DestroyWindows();

  forms::TApplication& Application() const { return *application_; }

  // The program's own window creation, in order.
  static void CreateTheWindows(forms::TApplication& application);

private:
  Reporter report_;
  Reporter report_ending_;
  std::unique_ptr<forms::TApplication> application_;
  std::unique_ptr<link::TimerPeriod> timer_period_;
};

// The whole run: start-up, message loop, shutdown. Returns the exit code:
// 0 after a normal end, 1 when the windows could not be created.
int RunProgram(int& argc, char** argv);

}  // namespace quorvel::app
