#pragma once
// What other threads may ask of the GUI thread, and what the program may ask
// of the window system before or beside the application object: posting a
// task to the GUI thread's message loop, telling whether this is that
// thread, and naming the window system for a report.
//
// Port: all three (guithread_<port>.cpp). Safe from any thread.

#include <functional>
#include <string>

namespace quorvel::forms {

// Runs task on the GUI thread from its message loop (a nested one inside a
// handler or ShowModal included), after the messages already pending. False
// when there is no application object or the task cannot be posted.
bool Queue(std::function<void()> task);

// Whether the calling thread is the GUI thread of the application object
// (false while there is none).
bool IsGuiThread();

// The window system and toolkit as the program runs on them, for a report
// ("Qt 6.4.2, platform plugin xcb"; "Win32 controls, under Wine 8.0").
std::string WindowSystemName();

}  // namespace quorvel::forms
