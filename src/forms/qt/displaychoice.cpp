#include "forms/qt/displaychoice.h"

#include "forms/display.h"

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

std::string WhyNoDisplay(const DisplayEnvironment& e) {
  if (e.x_display.empty() && e.wayland_display.empty()) return "DISPLAY is not set";
  if (!e.wayland_display.empty() && e.x_display.empty()) {
    return "cannot connect to the Wayland display \"" + e.wayland_display + "\"";
  }
  return WhyNoX(e);
}

}  // namespace

DisplayChoice ChooseDisplay(const DisplayEnvironment& e) {
  if (!e.qpa_platform.empty()) {
    // Qt's own setting: the caller chose; only a display that is not there
    // is caught before Qt gives up on it with an abort.
    if (StartsWith(e.qpa_platform, "xcb") && !e.x_reachable) return {.platform = {}, .no_display = WhyNoX(e)};
    if (StartsWith(e.qpa_platform, "wayland") && !e.wayland_reachable) {
      return {.platform = {}, .no_display = e.wayland_display.empty()
                                ? std::string("WAYLAND_DISPLAY is not set")
                                : "cannot connect to the Wayland display \"" + e.wayland_display + "\""};
    }
    return {};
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
  const bool any = e.qpa_platform.empty();
  if (any || StartsWith(e.qpa_platform, "xcb")) e.x_reachable = XReachable(e.x_display);
  if ((any && !e.x_reachable) || StartsWith(e.qpa_platform, "wayland")) {
    e.wayland_reachable = WaylandReachable(e.wayland_display);
  }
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
