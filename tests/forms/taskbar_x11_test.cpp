// What the window manager is told about task-bar entries: one for the main
// window and one for a window of its own (a report after a failed start),
// none for the dialogs. Read from the X server as a task bar reads them; runs
// on the xcb platform only (ctest runs it once more under xvfb-run).
#include "forms/tform.h"
#include "support/qtwidgets.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::forms {
namespace {

xcb_atom_t AtomNamed(xcb_connection_t* c, const std::string& name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr),
      &std::free);
  return reply ? reply->atom : XCB_ATOM_NONE;
}

// The atoms (or window ids) held by a 32-bit property of window.
std::vector<uint32_t> Property(xcb_connection_t* c, xcb_window_t window, const std::string& name) {
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, AtomNamed(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                             nullptr),
      &std::free);
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

bool Holds(const std::vector<uint32_t>& values, uint32_t value) {
  for (uint32_t v : values) {
    if (v == value) return true;
  }
  return false;
}

TEST(TaskBarOnX11, OnlyAWindowOfItsOwnAmongTheDialogsHasAnEntry) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X server";
  auto* c = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  const uint32_t skip = AtomNamed(c, "_NET_WM_STATE_SKIP_TASKBAR");
  const uint32_t normal = AtomNamed(c, "_NET_WM_WINDOW_TYPE_NORMAL");
  const uint32_t dialog_type = AtomNamed(c, "_NET_WM_WINDOW_TYPE_DIALOG");
  struct Case {
    const char* name;
    bool standalone;
    bool on_task_bar;
  };
  for (const Case& k : {Case{"dialog", false, false}, Case{"window of its own", true, true}}) {
    SCOPED_TRACE(k.name);
    TForm form(nullptr);
    form.SetBorderStyle(bsDialog);  // the border style first, as the report dialog sets it
    form.SetStandalone(k.standalone);
    form.SetCaption(k.name);
    form.SetClientSize(200, 100);
    form.Show();
    ASSERT_TRUE(test::PumpUntil([&] { return qtw::W(form)->windowHandle()->isExposed(); }));
    const auto id = static_cast<xcb_window_t>(qtw::W(form)->winId());
    EXPECT_EQ(Holds(Property(c, id, "_NET_WM_STATE"), skip), !k.on_task_bar);
    const std::vector<uint32_t> type = Property(c, id, "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(type.empty());
    EXPECT_EQ(type.front(), k.standalone ? normal : dialog_type);
    // Still the fixed dialog frame with the close box only.
    EXPECT_EQ(qtw::W(form)->minimumSize(), qtw::W(form)->maximumSize());
    form.Hide();
  }
}

}  // namespace
}  // namespace quorvel::forms
