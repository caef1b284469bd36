#pragma once
// Which of Qt's platforms the windows go on, chosen before the QApplication
// is made.
//
// The windows are placed by the program (centred at their first showing,
// back where they were left, the main window at its designed place), which
// only an X server lets a client do: so wherever an X display is reachable
// (DISPLAY set and answering, XWayland included) the xcb platform is used,
// whatever other platform plugins are installed and whatever the session
// would have Qt pick. With a Wayland display alone the Wayland platform is
// used. A platform named in QT_QPA_PLATFORM, Qt's own setting, stands (the
// tests run offscreen), as long as its display is there; a list of them
// ("wayland;xcb", tried in order by Qt) stands while one entry's display is.
//
// Does not: probe which plugins are installed, or read any setting of the
// program's own.

#include <optional>
#include <string>
#include <vector>

namespace quorvel::forms::qt {

struct DisplayEnvironment {
  std::string qpa_platform;       // QT_QPA_PLATFORM, empty when unset
  std::string x_display;          // DISPLAY, empty when unset
  bool x_reachable = false;       // a connection to it was opened
  std::string wayland_display;    // WAYLAND_DISPLAY, empty when unset
  bool wayland_reachable = false; // its socket accepts a connection
};

struct DisplayChoice {
  std::string platform;    // the platform to ask Qt for; empty: Qt's own choice stands
  std::string no_display;  // not empty: there is nothing to show the windows on, and why
};

DisplayChoice ChooseDisplay(const DisplayEnvironment& environment);

// The environment of this process, with the displays tried.
DisplayEnvironment ReadDisplayEnvironment();

// argv with "-platform <choice>" added where a platform was chosen, for the
// QApplication; keeps the strings it points at.
class PlatformArguments final {
public:
  PlatformArguments(int argc, char** argv, const DisplayChoice& choice);
  PlatformArguments(const PlatformArguments&) = delete;
  PlatformArguments& operator=(const PlatformArguments&) = delete;

  int& argc() { return argc_; }
  char** argv() { return pointers_.data(); }

private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
  int argc_ = 0;
};

}  // namespace quorvel::forms::qt
