#pragma once
// What a behaviour test of the form layer does to the windows, independent of
// the port: a driver per backend (qtdriver.cpp drives the Qt port with QTest;
// win32driver.cpp posts the window messages) implements it, and the cases
// in behaviour_test.cpp run unchanged on each.

#include "forms/tcontrol.h"
#include "forms/tedit.h"
#include "forms/tform.h"
#include "forms/tpagecontrol.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvel::forms::test {

enum class Key { kEnter, kEscape, kTab, kLeft, kBackspace, kLetter };

struct KeyPress {
  Key key = Key::kLetter;
  char letter = '\0';  // for kLetter: 'A'..'Z' or '0'..'9'
  bool alt = false;
  bool shift = false;
};

class FormsDriver {
public:
  virtual ~FormsDriver() = default;

  // Shows form (not modally) and makes it the active window; false when the
  // window system did not activate it.
  virtual bool ShowActive(TForm* form) = 0;
  // A left click in the middle of control (on its form's window), taken by
  // the innermost window there (a page control's text, say).
  virtual void Click(TControl* control) = 0;
  // A left click in the middle of the tab of page index.
  virtual void ClickTab(TPageControl* pages, int index) = 0;
  // The lines on the screen in the page the page control shows now (none
  // when no page is shown), as the text box has laid them out.
  virtual std::vector<std::string> ShownPageLines(TPageControl* pages) = 0;
  // A key going down and up on form's focused control (the form's window
  // when none has the focus), as the window system delivers it.
  virtual void Press(TForm* form, const KeyPress& key) = 0;
  // Characters typed into the focused control of form.
  virtual void Type(TForm* form, const std::string& text) = 0;
  // text put on the clipboard and pasted into edit (Ctrl+V).
  virtual void Paste(TEdit* edit, const std::string& text) = 0;
  // Dispatches the messages pending now.
  virtual void Pump() = 0;
};

// The driver of the backend this test program is built with.
std::unique_ptr<FormsDriver> MakeDriver();

}  // namespace quorvel::forms::test
