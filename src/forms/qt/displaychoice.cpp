#include "forms/qt/displaychoice.h"

#include "forms/display.h"

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quorvel::forms::qt {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool XReachable(const std::string& display) {
  if (display.empty()) return false;
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  const bool ok = c != nullptr && xcb_connection_has_error(c) == 0;
  if (c != nullptr) xcb_disconnect(c);
  return ok;
}

// WAYLAND_DISPLAY names a socket in XDG_RUNTIME_DIR, or a path of its own.
bool WaylandReachable(const std::string& display) {
  if (display.empty()) return false;
  std::string path = display;
  if (path[0] != '/') {
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + display;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

std::string WhyNoX(const DisplayEnvironment& e) {
  if (e.x_display.empty()) return "DISPLAY is not set";
  return "cannot connect to the X display \"" + e.x_display + "\"";
}

std::string WhyNoWayland(const DisplayEnvironment& e) {
  if (e.wayland_display.empty()) return "WAYLAND_DISPLAY is not set";
  return "cannot connect to the Wayland display \"" + e.wayland_display + "\"";
}

// QT_QPA_PLATFORM's entries: one platform, or several separated by ';'
// (each with its options after a ':').
std::vector<std::string> PlatformList(const std::string& setting) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= setting.size()) {
    const std::size_t end = std::min(setting.find(';', start), setting.size());
    if (end > start) entries.push_back(setting.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::string WhyNoDisplay(const DisplayEnvironment& e) {
  if (e.x_display.empty() && e.wayland_display.empty()) return "DISPLAY is not set";
  if (!e.wayland_display.empty() && e.x_display.empty()) return WhyNoWayland(e);
  return WhyNoX(e);
}

}  // namespace

DisplayChoice ChooseDisplay(const DisplayEnvironment& e) {
  if (!e.qpa_platform.empty()) {
    // Qt's own setting: the caller chose, and it stands. It may be a list
    // tried in order ("wayland;xcb"); only when no entry's display is there
    // is that caught, before Qt gives up on it with an abort, with the
    // first entry's reason.
    std::string first_reason;
    for (const std::string& entry : PlatformList(e.qpa_platform)) {
      std::string reason;
      if (StartsWith(entry, "xcb")) {
        if (!e.x_reachable) reason = WhyNoX(e);
      } else if (StartsWith(entry, "wayland")) {
        if (!e.wayland_reachable) reason = WhyNoWayland(e);
      }
      if (reason.empty()) return {};  // this one Qt can open (or needs no display)
      if (first_reason.empty()) first_reason = reason;
    }
    return {.platform = {}, .no_display = first_reason};
  }
  if (e.x_reachable) return {.platform = "xcb", .no_display = {}};
  if (e.wayland_reachable) return {.platform = "wayland", .no_display = {}};
  return {.platform = {}, .no_display = WhyNoDisplay(e)};
}

DisplayEnvironment ReadDisplayEnvironment() {
  DisplayEnvironment e;
  e.qpa_platform = Env("QT_QPA_PLATFORM");
  e.x_display = Env("DISPLAY");
  e.wayland_display = Env("WAYLAND_DISPLAY");
  // Only the displays the choice may need are tried.
  bool named_x = false;
  bool named_wayland = false;
  for (const std::string& entry : PlatformList(e.qpa_platform)) {
    named_x = named_x || StartsWith(entry, "xcb");
    named_wayland = named_wayland || StartsWith(entry, "wayland");
  }
  const bool any = e.qpa_platform.empty();
  if (any || named_x) e.x_reachable = XReachable(e.x_display);
  if ((any && !e.x_reachable) || named_wayland) e.wayland_reachable = WaylandReachable(e.wayland_display);
  return e;
}

PlatformArguments::PlatformArguments(int argc, char** argv, const DisplayChoice& choice) {
  for (int i = 0; i < argc; ++i) strings_.emplace_back(argv[i]);
  if (!choice.platform.empty()) {
    // Qt takes the command line's platform before QT_QPA_PLATFORM and the
    // session's preference.
    strings_.emplace_back("-platform");
    strings_.push_back(choice.platform);
  }
  for (std::string& s : strings_) pointers_.push_back(s.data());
  argc_ = static_cast<int>(strings_.size());
  pointers_.push_back(nullptr);
}

}  // namespace quorvel::forms::qt

namespace quorvel::forms {

std::string NoDisplayReason() { return qt::ChooseDisplay(qt::ReadDisplayEnvironment()).no_display; }

}  // namespace quorvel::forms
