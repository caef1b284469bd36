// The form layer's keyboard, mouse and modal rules, one table per rule, run
// through the port's driver (formsdriver.h), so every port runs the same
// cases. Nothing here names a toolkit.
#include "formsdriver.h"

#include "forms/guithread.h"
#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tedit.h"
#include "forms/tform.h"
#include "forms/tpagecontrol.h"
#include "forms/ttimer.h"
#include "sys/exception.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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

// What reaches the application's exception handling while it exists.
class ExceptionsCaught final {
public:
  ExceptionsCaught() : previous_(Application->OnException) {
    Application->OnException = [this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        messages.emplace_back(e.what());
      }
    };
  }
  ~ExceptionsCaught() { Application->OnException = previous_; }
  ExceptionsCaught(const ExceptionsCaught&) = delete;
  ExceptionsCaught& operator=(const ExceptionsCaught&) = delete;

  std::vector<std::string> messages;

private:
  std::function<void(std::exception_ptr)> previous_;
};

// The form's key preview: with KeyPreview set, OnKeyDown has each key that
// goes down (Enter, Escape, a letter or a digit, with Alt too) first, from
// whichever control has the focus; a key it sets to 0 reaches neither the
// mnemonics nor the focused control, a key it leaves acts as without the
// preview. A key without a code of its own (Tab) passes the preview by;
// without KeyPreview OnKeyDown is not called.
TEST_F(Behaviour, KeyPreviewHasEachKeyFirstAndTakesTheOnesItZeroes) {
  constexpr TKey kEveryKey = 0xFFFF;  // the handler zeroes every key it has
  struct Case {
    const char* name;
    bool key_preview;
    bool bare_mnemonics;
    const char* focus;
    KeyPress key;
    TKey taken;  // the key the handler sets to 0, 0 for none
    std::vector<TKey> previewed;
    int ok_clicks;
    int cancel_clicks;
    bool checked;
    const char* edit_text;
    const char* focus_after;
  };
  const Case kCases[] = {
      {"Enter taken on a button", true, false, "cancel", kEnter, vkReturn, {vkReturn}, 0, 0, false, "", "cancel"},
      {"Enter left on a button presses it", true, false, "cancel", kEnter, 0, {vkReturn}, 0, 1, false, "", "cancel"},
      {"Escape taken in the edit box", true, false, "edit", kEscape, vkEscape, {vkEscape}, 0, 0, false, "", "edit"},
      {"a letter taken in the edit box is not typed", true, false, "edit", Bare('X'), 'X', {'X'}, 0, 0, false, "",
       "edit"},
      {"a letter left in the edit box is typed", true, false, "edit", Bare('X'), 0, {'X'}, 0, 0, false, "x", "edit"},
      {"a digit taken in the edit box is not typed", true, false, "edit", Bare('5'), '5', {'5'}, 0, 0, false, "",
       "edit"},
      {"Alt+C taken on the check box: Cancel not pressed", true, false, "check", Alt('C'), 'C', {'C'}, 0, 0, false,
       "", "check"},
      {"Alt+C left on the check box presses Cancel", true, false, "check", Alt('C'), 0, {'C'}, 0, 1, false, "",
       "check"},
      {"Alt+P taken on the check box: not ticked", true, false, "check", Alt('P'), 'P', {'P'}, 0, 0, false, "",
       "check"},
      {"Alt+P left on the check box ticks it", true, false, "check", Alt('P'), 0, {'P'}, 0, 0, true, "", "check"},
      {"bare O taken on a button: OK not pressed", true, true, "cancel", Bare('O'), 'O', {'O'}, 0, 0, false, "",
       "cancel"},
      {"bare O left on a button presses OK", true, true, "cancel", Bare('O'), 0, {'O'}, 1, 0, false, "", "cancel"},
      {"Tab passes the preview by and moves the focus", true, false, "edit", {.key = Key::kTab}, kEveryKey, {}, 0, 0,
       false, "", "ok"},
      {"without KeyPreview Enter presses the button", false, false, "cancel", kEnter, kEveryKey, {}, 0, 1, false, "",
       "cancel"},
      {"without KeyPreview a letter is typed", false, false, "edit", Bare('X'), kEveryKey, {}, 0, 0, false, "x",
       "edit"},
  };
  std::vector<TKey> previewed;
  TKey taken = 0;
  form->OnKeyDown = [&](TObject* sender, TKey& key) {
    EXPECT_EQ(sender, form.get());
    previewed.push_back(key);
    if (taken == kEveryKey || key == taken) key = 0;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    check->SetChecked(false);
    edit->SetText("");
    ok_clicks = cancel_clicks = 0;
    previewed.clear();
    taken = c.taken;
    form->KeyPreview = c.key_preview;
    form->SetBareMnemonics(c.bare_mnemonics);
    ASSERT_TRUE(driver->ShowActive(form.get()));
    Named(c.focus)->SetFocus();
    driver->Pump();
    ASSERT_EQ(form->FocusedControl(), Named(c.focus));
    driver->Press(form.get(), c.key);
    driver->Pump();
    EXPECT_EQ(previewed, c.previewed);
    EXPECT_EQ(ok_clicks, c.ok_clicks);
    EXPECT_EQ(cancel_clicks, c.cancel_clicks);
    EXPECT_EQ(check->Checked(), c.checked);
    EXPECT_EQ(edit->Text(), c.edit_text);
    EXPECT_EQ(form->FocusedControl(), Named(c.focus_after));
  }
}

// An exception of OnKeyDown goes where every handler's goes, to the
// application's exception handling; the key, not taken, goes on.
TEST_F(Behaviour, AnExceptionOfTheKeyPreviewGoesToTheApplication) {
  ExceptionsCaught caught;
  form->KeyPreview = true;
  form->OnKeyDown = [](TObject*, TKey&) { throw sys::Exception("preview failed"); };
  ASSERT_TRUE(driver->ShowActive(form.get()));
  cancel->SetFocus();
  driver->Pump();
  driver->Press(form.get(), kEnter);
  EXPECT_EQ(caught.messages, std::vector<std::string>{"preview failed"});
  EXPECT_EQ(cancel_clicks, 1);
  EXPECT_TRUE(form->Visible());
}

// The behaviour form with a page control beside its other controls, the
// last in the tab order. OK's letter is a tab's too.
class PageBehaviour : public Behaviour {
protected:
  PageBehaviour() {
    form->SetClientSize(520, 140);
    pages = new TPageControl(form.get());
    pages->SetBounds(190, 8, 322, 124);  // wide enough for every tab
    for (const Page& page : kPages) pages->AddPage(page.caption, page.text);
    form->SetTabOrder({edit, ok, cancel, check, pages});
  }

  struct Page {
    const char* caption;
    const char* text;
    std::vector<std::string> lines;  // as a page shows the text
  };
  inline static const std::string kLongLine = "frame " + std::string(200, '-') + " end";
  inline static const Page kPages[] = {
      {"&General", "first line\nsecond line", {"first line", "second line"}},
      {"Call &stack", kLongLine.c_str(), {kLongLine}},  // kept whole, never wrapped
      {"&Modules", "a.dll\nb.dll\n", {"a.dll", "b.dll", ""}},
      {"&Options", "none", {"none"}},
  };

  // "pages" focuses the page control itself, "page text" the text of its
  // page as a click does.
  void Focus(const std::string& name) {
    if (name == "page text") {
      driver->Click(pages);
    } else {
      (name == "pages" ? pages : Named(name))->SetFocus();
    }
    driver->Pump();
  }
  TControl* NamedOrPages(const std::string& name) const {
    return name == "pages" || name == "page text" ? pages : Named(name);
  }

  TPageControl* pages = nullptr;
};

// The page whose tab is selected is the one shown: the first page added, then
// the one set or clicked; a page's text set anew is what it shows.
TEST_F(PageBehaviour, TheSelectedPageIsTheOneShown) {
  EXPECT_EQ(pages->PageCount(), 4);
  EXPECT_EQ(pages->PageCaption(1), "Call &stack");
  EXPECT_EQ(pages->PageText(2), "a.dll\nb.dll\n");
  EXPECT_EQ(pages->ActivePageIndex(), 0);
  ASSERT_TRUE(driver->ShowActive(form.get()));
  struct Step {
    const char* name;
    std::function<void()> act;
    int active;
    std::vector<std::string> shown;
  };
  const Step kSteps[] = {
      {"shown first", [] {}, 0, kPages[0].lines},
      {"set", [&] { pages->SetActivePageIndex(2); }, 2, kPages[2].lines},
      {"tab clicked", [&] { driver->ClickTab(pages, 1); }, 1, kPages[1].lines},
      {"another tab clicked", [&] { driver->ClickTab(pages, 3); }, 3, kPages[3].lines},
      {"shown page's text set", [&] { pages->SetPageText(3, "new\ntext"); }, 3, {"new", "text"}},
      {"hidden page's text set", [&] { pages->SetPageText(0, "later"); }, 3, {"new", "text"}},
      {"that page set", [&] { pages->SetActivePageIndex(0); }, 0, {"later"}},
      {"page added", [&] { EXPECT_EQ(pages->AddPage("&Added", "added"), 4); }, 0, {"later"}},
      {"the page added clicked", [&] { driver->ClickTab(pages, 4); }, 4, {"added"}},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    step.act();
    driver->Pump();
    EXPECT_EQ(pages->ActivePageIndex(), step.active);
    EXPECT_EQ(driver->ShownPageLines(pages), step.shown);
  }
  EXPECT_EQ(pages->PageCount(), 5);
  EXPECT_EQ(pages->PageText(3), "new\ntext");
}

// A tab's '&' letter selects it and focuses the page control, by the shared
// mnemonic rule and after the form's other controls (OK keeps Alt+O); the
// form's key preview comes first.
TEST_F(PageBehaviour, ATabsLetterSelectsItAndFocusesThePages) {
  enum class State { kShown, kHidden, kDisabled };
  struct Case {
    const char* name;
    bool bare_mnemonics;
    State state;
    TKey previewed_away;  // the key the form's preview takes, 0 for none
    const char* focus;
    KeyPress key;
    int active;
    const char* focus_after;
    int ok_clicks;
    const char* edit_text;
  };
  const Case kCases[] = {
      {"Alt+M from the edit box", false, State::kShown, 0, "edit", Alt('M'), 2, "pages", 0, ""},
      {"Alt+S from a button", false, State::kShown, 0, "ok", Alt('S'), 1, "pages", 0, ""},
      {"Alt+M from the check box", false, State::kShown, 0, "check", Alt('M'), 2, "pages", 0, ""},
      {"Alt+S from the page control", false, State::kShown, 0, "pages", Alt('S'), 1, "pages", 0, ""},
      {"Alt+M from a page's text", false, State::kShown, 0, "page text", Alt('M'), 2, "pages", 0, ""},
      {"Alt+O presses OK, not the tab", false, State::kShown, 0, "cancel", Alt('O'), 0, "cancel", 1, ""},
      {"bare M with bare mnemonics from a button", true, State::kShown, 0, "ok", Bare('M'), 2, "pages", 0, ""},
      {"bare M with bare mnemonics in the edit box is text", true, State::kShown, 0, "edit", Bare('M'), 0, "edit",
       0, "m"},
      {"bare M with bare mnemonics in a page's text selects nothing", true, State::kShown, 0, "page text",
       Bare('M'), 0, "pages", 0, ""},
      {"bare M without bare mnemonics", false, State::kShown, 0, "ok", Bare('M'), 0, "ok", 0, ""},
      {"Alt+M with the page control hidden", false, State::kHidden, 0, "ok", Alt('M'), 0, "ok", 0, ""},
      {"Alt+M with the page control disabled", false, State::kDisabled, 0, "ok", Alt('M'), 0, "ok", 0, ""},
      {"Alt+M taken by the form's key preview", false, State::kShown, 'M', "ok", Alt('M'), 0, "ok", 0, ""},
  };
  TKey previewed_away = 0;
  form->OnKeyDown = [&](TObject*, TKey& key) {
    if (key == previewed_away) key = 0;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ok_clicks = 0;
    edit->SetText("");
    pages->SetActivePageIndex(0);
    pages->SetVisible(c.state != State::kHidden);
    pages->SetEnabled(c.state != State::kDisabled);
    previewed_away = c.previewed_away;
    form->KeyPreview = c.previewed_away != 0;
    form->SetBareMnemonics(c.bare_mnemonics);
    ASSERT_TRUE(driver->ShowActive(form.get()));
    Focus(c.focus);
    ASSERT_EQ(form->FocusedControl(), NamedOrPages(c.focus));
    driver->Press(form.get(), c.key);
    driver->Pump();
    EXPECT_EQ(pages->ActivePageIndex(), c.active);
    if (c.state == State::kShown) {
      EXPECT_EQ(driver->ShownPageLines(pages), kPages[c.active].lines);
    }
    EXPECT_EQ(form->FocusedControl(), NamedOrPages(c.focus_after));
    EXPECT_EQ(ok_clicks, c.ok_clicks);
    EXPECT_EQ(edit->Text(), c.edit_text);
  }
}

// Queue from another thread: each task runs on the GUI thread, from its
// message processing (not before), in the order the tasks were queued,
// whichever thread queued them.
TEST(GuiThread, QueuedTasksRunOnTheGuiThreadInTheOrderQueued) {
  auto driver = MakeDriver();
  constexpr int kFromWorker = 20;
  std::vector<int> order;
  std::vector<bool> on_gui_thread;
  auto task = [&](int i) {
    return [&, i] {
      order.push_back(i);
      on_gui_thread.push_back(IsGuiThread());
    };
  };
  EXPECT_TRUE(IsGuiThread());
  EXPECT_TRUE(Queue(task(0)));
  bool worker_is_gui_thread = true;
  int queued = 0;
  std::thread worker([&] {
    worker_is_gui_thread = IsGuiThread();
    for (int i = 1; i <= kFromWorker; ++i) queued += Queue(task(i)) ? 1 : 0;
  });
  worker.join();
  EXPECT_TRUE(Queue(task(kFromWorker + 1)));
  EXPECT_FALSE(worker_is_gui_thread);
  EXPECT_EQ(queued, kFromWorker);
  EXPECT_TRUE(order.empty()) << "a task ran before the GUI thread processed its messages";
  driver->Pump();
  std::vector<int> expected;
  for (int i = 0; i <= kFromWorker + 1; ++i) expected.push_back(i);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(on_gui_thread, std::vector<bool>(expected.size(), true));
}

// A task queued while a handler runs, run by that handler's own message
// processing (ProcessMessages inside the handler).
TEST_F(Behaviour, ATaskQueuedDuringAHandlerRunsInItsMessageProcessing) {
  bool in_handler_processing = false;
  std::vector<bool> runs;  // per run: whether inside the handler's processing
  ok->OnClick = [&](TObject*) {
    std::thread worker([&] { Queue([&] { runs.push_back(in_handler_processing); }); });
    worker.join();
    in_handler_processing = true;
    Application->ProcessMessages();
    in_handler_processing = false;
  };
  ASSERT_TRUE(driver->ShowActive(form.get()));
  ok->SetFocus();
  driver->Pump();
  driver->Press(form.get(), kEnter);
  driver->Pump();
  EXPECT_EQ(runs, std::vector<bool>{true});
}

// A task queued from another thread while a form is shown modally runs
// during the showing.
TEST(GuiThread, ATaskQueuedDuringAModalShowingRunsInIt) {
  TForm dialog(nullptr);
  dialog.SetCaption("modal");
  dialog.SetBorderStyle(bsDialog);
  dialog.SetClientSize(120, 60);
  std::vector<bool> runs;  // per run: whether on the GUI thread, the dialog shown modally
  int ticks = 0;
  TTimer tick(nullptr);
  tick.SetInterval(10);
  tick.OnTimer = [&](TObject*) {
    ++ticks;
    if (ticks == 1) {
      std::thread worker([&] {
        Queue([&] {
          runs.push_back(IsGuiThread() && Application->ModalForm() == &dialog && dialog.Visible());
          dialog.Close();
        });
      });
      worker.join();
    } else if (ticks > 500) {
      dialog.Close();  // the task never ran: a way out, for the check below
    }
  };
  dialog.ShowModal();
  tick.SetEnabled(false);
  EXPECT_EQ(runs, std::vector<bool>{true});
}

// Without the application object Queue refuses and no thread is the GUI
// thread. (The object is taken away for the calls only: no message is
// processed meanwhile.)
TEST(GuiThread, WithoutTheApplicationObjectQueueRefuses) {
  TApplication* const application = Application;
  Application = nullptr;
  bool ran = false;
  const bool queued = Queue([&] { ran = true; });
  const bool gui_thread = IsGuiThread();
  Application = application;
  EXPECT_FALSE(queued);
  EXPECT_FALSE(gui_thread);
  Application->ProcessMessages();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quorvel::forms::test
