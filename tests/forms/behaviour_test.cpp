// The form layer's keyboard, mouse and modal rules, one table per rule, run
// through the port's driver (formsdriver.h), so every port runs the same
// cases. Nothing here names a toolkit.
#include "formsdriver.h"

#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tedit.h"
#include "forms/tform.h"
#include "forms/ttimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel::forms::test {
namespace {

KeyPress Alt(char letter) { return {.key = Key::kLetter, .letter = letter, .alt = true}; }
KeyPress Bare(char letter) { return {.key = Key::kLetter, .letter = letter}; }
constexpr KeyPress kEnter{.key = Key::kEnter};
constexpr KeyPress kEscape{.key = Key::kEscape};

// A form with an edit box, two buttons and a check box, counting what each
// control did.
class Behaviour : public ::testing::Test {
protected:
  Behaviour() : driver(MakeDriver()), form(std::make_unique<TForm>(nullptr)) {
    form->SetCaption("behaviour");
    form->SetBorderStyle(bsDialog);
    form->SetClientSize(300, 140);
    edit = new TEdit(form.get());
    edit->SetBounds(8, 8, 100, 21);
    ok = new TButton(form.get());
    ok->SetCaption("&OK");
    ok->SetBounds(8, 40, 80, 25);
    ok->OnClick = [this](TObject*) { ++ok_clicks; };
    cancel = new TButton(form.get());
    cancel->SetCaption("&Cancel");
    cancel->SetBounds(100, 40, 80, 25);
    cancel->OnClick = [this](TObject*) { ++cancel_clicks; };
    check = new TCheckBox(form.get());
    check->SetCaption("Co&py");
    check->SetBounds(8, 80, 120, 17);
    check->OnClick = [this](TObject*) { ++check_clicks; };
    form->SetTabOrder({edit, ok, cancel, check});
  }
  ~Behaviour() override { form->Hide(); }

  TControl* Named(const std::string& name) const {
    if (name == "edit") return edit;
    if (name == "ok") return ok;
    if (name == "cancel") return cancel;
    if (name == "check") return check;
    return nullptr;
  }

  std::unique_ptr<FormsDriver> driver;
  std::unique_ptr<TForm> form;
  TEdit* edit = nullptr;
  TButton* ok = nullptr;
  TButton* cancel = nullptr;
  TCheckBox* check = nullptr;
  int ok_clicks = 0;
  int cancel_clicks = 0;
  int check_clicks = 0;
};

// Mnemonics, Enter and Escape. The outcome is read right after the keys,
// before any further message is processed: a mnemonic acts at once.
TEST_F(Behaviour, KeysPressWhatTheRulesSayAtOnce) {
  struct Case {
    const char* name;
    bool bare_mnemonics;
    const char* focus;
    const char* disabled;  // a control disabled first, or ""
    std::vector<KeyPress> keys;
    int ok_clicks;
    int cancel_clicks;
    bool checked;
    const char* focus_after;
    const char* edit_text;
  };
  const Case kCases[] = {
      {"Alt+O presses OK", false, "edit", "", {Alt('O')}, 1, 0, false, "edit", ""},
      {"Alt+C presses Cancel from a button", false, "ok", "", {Alt('C')}, 0, 1, false, "ok", ""},
      {"Alt+P ticks the box and takes the focus", false, "ok", "", {Alt('P')}, 0, 0, true, "check", ""},
      {"Alt+P then Enter: ticked, Enter on the box presses nothing",
       false, "ok", "", {Alt('P'), kEnter}, 0, 0, true, "check", ""},
      {"Alt+P twice unticks", false, "ok", "", {Alt('P'), Alt('P')}, 0, 0, false, "check", ""},
      {"Alt+O on a disabled OK does nothing", false, "cancel", "ok", {Alt('O')}, 0, 0, false, "cancel", ""},
      {"bare O without bare mnemonics", false, "cancel", "", {Bare('O')}, 0, 0, false, "cancel", ""},
      {"bare O with bare mnemonics", true, "cancel", "", {Bare('O')}, 1, 0, false, "cancel", ""},
      {"bare O in the edit box is text", true, "edit", "", {Bare('O')}, 0, 0, false, "edit", "o"},
      {"bare P with bare mnemonics ticks the box", true, "ok", "", {Bare('P')}, 0, 0, true, "check", ""},
      {"Enter presses the focused button only", false, "cancel", "", {kEnter}, 0, 1, false, "cancel", ""},
      {"Enter in the edit box presses nothing", false, "edit", "", {kEnter}, 0, 0, false, "edit", ""},
      {"Escape presses nothing", false, "ok", "", {kEscape}, 0, 0, false, "ok", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ok_clicks = cancel_clicks = check_clicks = 0;
    check->SetChecked(false);
    check_clicks = 0;
    edit->SetText("");
    for (TControl* control : {static_cast<TControl*>(edit), static_cast<TControl*>(ok),
                              static_cast<TControl*>(cancel), static_cast<TControl*>(check)}) {
      control->SetEnabled(control != Named(c.disabled));
    }
    form->SetBareMnemonics(c.bare_mnemonics);
    ASSERT_TRUE(driver->ShowActive(form.get()));
    Named(c.focus)->SetFocus();
    driver->Pump();
    ASSERT_EQ(form->FocusedControl(), Named(c.focus));
    for (const KeyPress& key : c.keys) driver->Press(form.get(), key);
    EXPECT_EQ(ok_clicks, c.ok_clicks);
    EXPECT_EQ(cancel_clicks, c.cancel_clicks);
    EXPECT_EQ(check->Checked(), c.checked);
    EXPECT_EQ(form->FocusedControl(), Named(c.focus_after));
    EXPECT_EQ(edit->Text(), c.edit_text);
    EXPECT_TRUE(form->Visible());  // Escape and Enter close nothing
    driver->Pump();
    // Nothing more comes later (no delayed click).
    EXPECT_EQ(ok_clicks, c.ok_clicks);
    EXPECT_EQ(cancel_clicks, c.cancel_clicks);
    EXPECT_EQ(check->Checked(), c.checked);
  }
}

// The edit box's limit: typing and pasting stop at MaxLength, over a
// selection too, text that was there already stays whole, and a deletion is
// never refused.
TEST_F(Behaviour, EditBoxLimitHoldsForTypingAndPasting) {
  struct Case {
    const char* name;
    const char* before;
    int max_length;
    int selected;  // characters selected at the end (Shift+Left) first
    const char* typed;
    const char* pasted;
    const char* after;
  };
  const Case kCases[] = {
      {"typing stops at the limit", "", 8, 0, "123456789", "", "12345678"},
      {"a paste is cut to what fits", "123", 8, 0, "", "abcdefghij", "123abcde"},
      {"no limit", "", 0, 0, "1234567890", "", "1234567890"},
      {"longer text stays, typing adds nothing", "1234567890", 8, 0, "x", "", "1234567890"},
      {"longer text stays, a paste adds nothing", "1234567890", 8, 0, "", "yz", "1234567890"},
      {"full, typing over a selection is taken", "12345678", 8, 1, "x", "", "1234567x"},
      {"longer text, typing over a selection that leaves it longer is refused", "1234567890", 8, 1, "x",
       "", "1234567890"},
      {"longer text, typing over a selection that leaves it at the limit", "1234567890", 8, 3, "x", "",
       "1234567x"},
      {"longer text, a paste over a selection is cut to what fits", "1234567890", 8, 4, "", "abcdef",
       "123456ab"},
      {"longer text, a deletion is taken", "1234567890", 8, 1, "\b", "", "123456789"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    edit->SetMaxLength(0);
    edit->SetText(c.before);
    edit->SetMaxLength(c.max_length);
    ASSERT_TRUE(driver->ShowActive(form.get()));
    edit->SetFocus();
    driver->Pump();
    for (int i = 0; i < c.selected; ++i) driver->Press(form.get(), {.key = Key::kLeft, .shift = true});
    if (std::string(c.typed) == "\b") {
      driver->Press(form.get(), {.key = Key::kBackspace});
    } else if (*c.typed != '\0') {
      driver->Type(form.get(), c.typed);
    }
    if (*c.pasted != '\0') driver->Paste(edit, c.pasted);
    EXPECT_EQ(edit->Text(), c.after);
  }
}

// While another form is shown modally, a click or key on this form is
// dropped with a beep; once the showing has ended, they act again.
TEST_F(Behaviour, InputToAnotherWindowDuringAModalShowingIsDroppedWithABeep) {
  ASSERT_TRUE(driver->ShowActive(form.get()));
  ok->SetFocus();
  TForm dialog(nullptr);
  dialog.SetCaption("modal");
  dialog.SetBorderStyle(bsDialog);
  dialog.SetClientSize(120, 60);
  int beeps_during = -1;
  TTimer act(nullptr);
  act.SetInterval(10);
  act.OnTimer = [&](TObject*) {
    act.SetEnabled(false);
    const int before = Application->BeepCount();
    driver->Press(form.get(), Alt('O'));
    driver->Press(form.get(), kEnter);
    driver->Type(form.get(), "x");
    beeps_during = Application->BeepCount() - before;
    dialog.Close();
  };
  dialog.ShowModal();
  EXPECT_EQ(beeps_during, 3);  // one per key press
  EXPECT_EQ(ok_clicks, 0);
  EXPECT_EQ(edit->Text(), "");
  // After the showing the same keys act, without a beep.
  const int before = Application->BeepCount();
  ASSERT_TRUE(driver->ShowActive(form.get()));
  ok->SetFocus();
  driver->Press(form.get(), kEnter);
  EXPECT_EQ(ok_clicks, 1);
  EXPECT_EQ(Application->BeepCount(), before);
}

}  // namespace
}  // namespace quorvel::forms::test
