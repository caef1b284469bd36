#include "forms/qt/displaychoice.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::forms::qt {
namespace {

// Which platform the windows go on for each environment a technician's
// desktop (or a test run) may give.
// An environment: QT_QPA_PLATFORM, DISPLAY and whether it answers,
// WAYLAND_DISPLAY and whether it answers ("" for unset).
DisplayEnvironment Env(const char* qpa, const char* x, bool x_answers, const char* wayland, bool wayland_answers) {
  DisplayEnvironment e;
  e.qpa_platform = qpa;
  e.x_display = x;
  e.x_reachable = x_answers;
  e.wayland_display = wayland;
  e.wayland_reachable = wayland_answers;
  return e;
}

// Which platform the windows go on for each environment a technician's
// desktop (or a test run) may give.
TEST(ChooseDisplay, TableOfEnvironments) {
  struct Case {
    const char* what;
    DisplayEnvironment environment;
    const char* platform;    // asked of Qt; "" leaves Qt's choice
    const char* no_display;  // "" when there is something to show windows on
  };
  const Case kCases[] = {
      {"an X session", Env("", ":0", true, "", false), "xcb", ""},
      {"Wayland with XWayland: X whatever the session prefers", Env("", ":1", true, "wayland-0", true), "xcb", ""},
      {"Wayland alone", Env("", "", false, "wayland-0", true), "wayland", ""},
      {"a DISPLAY that does not answer beside a Wayland display", Env("", ":1", false, "wayland-0", true),
       "wayland", ""},
      {"nothing set (ssh, a text console)", Env("", "", false, "", false), "", "DISPLAY is not set"},
      {"a DISPLAY that does not answer", Env("", ":97", false, "", false), "",
       "cannot connect to the X display \":97\""},
      {"a WAYLAND_DISPLAY alone that does not answer", Env("", "", false, "wayland-9", false), "",
       "cannot connect to the Wayland display \"wayland-9\""},
      {"neither answers: the X display is named", Env("", ":97", false, "wayland-9", false), "",
       "cannot connect to the X display \":97\""},
      // QT_QPA_PLATFORM, Qt's own setting, stands when its display is there.
      {"offscreen stands, no display needed", Env("offscreen", "", false, "", false), "", ""},
      {"wayland asked for beside X stands", Env("wayland", ":0", true, "wayland-0", true), "", ""},
      {"xcb with options stands", Env("xcb:nomitshm", ":0", true, "", false), "", ""},
      {"xcb asked for without a display", Env("xcb", "", false, "", false), "", "DISPLAY is not set"},
      {"xcb asked for, its display not answering", Env("xcb", ":97", false, "", false), "",
       "cannot connect to the X display \":97\""},
      {"wayland asked for without a display", Env("wayland", ":0", true, "", false), "",
       "WAYLAND_DISPLAY is not set"},
      {"a list stands while one entry's display answers", Env("wayland;xcb", ":0", true, "", false), "", ""},
      {"a list none of whose displays answers: the first entry's reason", Env("wayland;xcb", ":97", false, "", false),
       "", "WAYLAND_DISPLAY is not set"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const DisplayChoice choice = ChooseDisplay(c.environment);
    EXPECT_EQ(choice.platform, c.platform);
    EXPECT_EQ(choice.no_display, c.no_display);
  }
}

TEST(PlatformArguments, PlatformAddedAfterTheProgramsOwnArguments) {
  char name[] = "quorvel";
  char option[] = "-style";
  char value[] = "fusion";
  char* argv[] = {name, option, value, nullptr};
  DisplayChoice xcb;
  xcb.platform = "xcb";
  PlatformArguments chosen(3, argv, xcb);
  ASSERT_EQ(chosen.argc(), 5);
  EXPECT_STREQ(chosen.argv()[0], "quorvel");
  EXPECT_STREQ(chosen.argv()[2], "fusion");
  EXPECT_STREQ(chosen.argv()[3], "-platform");
  EXPECT_STREQ(chosen.argv()[4], "xcb");
  EXPECT_EQ(chosen.argv()[5], nullptr);

  PlatformArguments left(3, argv, DisplayChoice{});
  ASSERT_EQ(left.argc(), 3);
  EXPECT_EQ(left.argv()[3], nullptr);
}

}  // namespace
}  // namespace quorvel::forms::qt
