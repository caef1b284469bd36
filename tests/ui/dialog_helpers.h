#pragma once
// What the dialog and help window tests share: processing messages until
// something holds, acting once a window has become active, pressing keys
// as the technician does, and checking a text box's lines.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "forms/tapplication.h"
#include "forms/tmemo.h"
#include "support/qtwidgets.h"

namespace quorvel::ui::test {

// Processes messages until `done` holds, for at most `at_most`.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds at_most = std::chrono::milliseconds(2000)) {
  const auto end = std::chrono::steady_clock::now() + at_most;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    forms::Application->ProcessMessagesFor(std::chrono::milliseconds(10));
  }
  return true;
}

// Runs `act` once `form` is shown and has become the active window (the
// window system activates it a moment after it is mapped), as the
// technician's first key or click would find it.
inline void WhenActive(QWidget* form, std::function<void()> act, int tries_left = 400) {
  QTimer::singleShot(std::chrono::milliseconds(tries_left == 400 ? 0 : 5), form,
                     [form, act, tries_left] {
                       if (form->isVisible() && form->isActiveWindow()) return act();
                       if (tries_left == 0) {
                         ADD_FAILURE() << "window did not become active";
                         return act();
                       }
                       WhenActive(form, act, tries_left - 1);
                     });
}

inline QWidget* Focused() { return QApplication::focusWidget(); }

// A key as the technician presses it: to the widget with the focus.
inline void Press(QWidget* form, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(Focused() != nullptr ? Focused() : form, key, mods);
}

// Every way the technician could try to change a text box's text.
inline void TryToEdit(forms::TMemo* memo) {
  qtw::W(memo)->setFocus();
  QGuiApplication::clipboard()->setText("pasted");
  QTest::keyClicks(qtw::W(memo), "typed");
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete}) QTest::keyClick(qtw::W(memo), key);
  QTest::keyClick(qtw::W(memo), Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(qtw::W(memo), Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(qtw::W(memo), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(qtw::W(memo), Qt::Key_Delete);
}

// The lines of a text box against the expected table, one line at a time,
// so a lost trailing blank or a mended typo shows with its line number.
// Closes the windows a failing test left open, with a failure, 20 s after
// Start: a modal window left open would otherwise hold the test program.
class OpenWindowWatchdog final {
public:
  void Start(std::function<void()> close_windows) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [close = std::move(close_windows)] {
      ADD_FAILURE() << "window still open after 20 s";
      close();
    });
    timer_.start(20000);
  }

private:
  QTimer timer_;
};

template <std::size_t N>
void ExpectLines(const forms::TMemo* memo, const char* const (&want)[N]) {
  const std::vector<std::string> got = memo->Lines();
  EXPECT_EQ(got.size(), N);
  for (std::size_t i = 0; i < N && i < got.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(got[i], want[i]);
  }
}

}  // namespace quorvel::ui::test
