// The modal showing's beep for a click the X server sends to another window
// of the program: Qt drops such a click before any widget sees it, so the
// form layer listens for it on the connection. Runs on the xcb platform only
// (ctest runs it once more under xvfb-run); elsewhere it skips.
#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tform.h"
#include "forms/ttimer.h"
#include "support/qtwidgets.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstring>

namespace quorvel::forms {
namespace {

// A button press on window, as the X server delivers a click.
void SendClick(xcb_connection_t* connection, xcb_window_t window, int x, int y) {
  xcb_button_press_event_t press;
  std::memset(&press, 0, sizeof press);
  press.response_type = XCB_BUTTON_PRESS;
  press.detail = 1;
  press.event = window;
  press.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  press.event_x = static_cast<int16_t>(x);
  press.event_y = static_cast<int16_t>(y);
  press.same_screen = 1;
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_BUTTON_PRESS, reinterpret_cast<const char*>(&press));
  xcb_flush(connection);
}

TEST(ModalOnX11, ClickOnAnotherWindowDuringAModalShowingBeeps) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X server";
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  TForm other(nullptr);
  other.SetCaption("other");
  other.SetClientSize(200, 100);
  auto* button = new TButton(&other);
  button->SetBounds(10, 10, 80, 25);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  other.Show();
  ASSERT_TRUE(test::PumpUntil([&] { return qtw::W(other)->windowHandle()->isExposed(); }));

  TForm dialog(nullptr);
  dialog.SetCaption("modal");
  dialog.SetClientSize(100, 50);
  int beeps = -1;
  TTimer act(nullptr);
  act.SetInterval(50);
  act.OnTimer = [&](TObject*) {
    act.SetEnabled(false);
    const int before = Application->BeepCount();
    SendClick(x11->connection(), static_cast<xcb_window_t>(qtw::W(other)->winId()), 30, 20);
    test::PumpUntil([&] { return Application->BeepCount() > before; });
    beeps = Application->BeepCount() - before;
    dialog.Close();
  };
  dialog.ShowModal();
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(clicks, 0);
  // Without a modal showing the same click makes no beep.
  const int before = Application->BeepCount();
  SendClick(x11->connection(), static_cast<xcb_window_t>(qtw::W(other)->winId()), 30, 20);
  test::PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(Application->BeepCount(), before);
  other.Hide();
}

}  // namespace
}  // namespace quorvel::forms
