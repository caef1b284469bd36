#pragma once
// Small helpers of the form layer's tests.

#include "forms/tapplication.h"
#include "forms/tform.h"
#include "support/qtwidgets.h"

#include <QElapsedTimer>
#include <QTest>

#include <chrono>
#include <functional>

namespace quorvel::forms::test {

// Processes messages until pred() holds or timeout passed; returns pred().
inline bool PumpUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    if (clock.elapsed() > timeout.count()) return pred();
    Application->ProcessMessagesFor(std::chrono::milliseconds(10));
  }
  return true;
}

// Shows a form and makes it the active window (no window manager here).
inline bool ShowActive(TForm* form) {
  form->Show();
  qtw::W(form)->activateWindow();
  return QTest::qWaitForWindowActive(qtw::W(form));
}

}  // namespace quorvel::forms::test
