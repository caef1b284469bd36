/*
 * Exercises forms through their Qt widgets: modal showings, closing, the end of the main loop,
 * mnemonics, focus, placement and frame sizes. ShowModal and Run block, so a test first queues its
 * steps with Later; these run inside the loop, note what they see in locals captured by reference,
 * and close the form so that the call returns. The expectations on those notes follow the call.
 * The application object and its main form are shared between tests, so a test that terminates the
 * one or shows the other has to leave it ready for the next.
 */
#include "forms/tform.h"

#include "forms/tbutton.h"
#include "forms/tedit.h"
#include "forms/tmainmenu.h"
#include "forms/tradiogroup.h"

#include <QRadioButton>
#include "sys/exception.h"
#include "testsupport.h"
#include "support/qtwidgets.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QCloseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::forms {
namespace {

using namespace std::chrono_literals;

// Runs `step` as a message of the loop, once it is running.
void Later(std::function<void()> step, int ms = 0) {
  // Even with no delay the step is only queued here and runs when an event loop next turns. Steps
  // capture the caller's locals by reference, so the caller must stay in a loop until they have
  // run.
  QTimer::singleShot(ms, qtw::W(qtw::W(qtw::App())), std::move(step));
}

// A dialog with an edit box and two buttons that count their clicks.
struct Dialog {
  // The controls are created with the form as owner, so the struct keeps bare pointers to them.
  // The ampersand in a caption marks the mnemonic: O for ok and C for cancel.
  Dialog() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsDialog);
    form->SetClientSize(240, 120);
    edit = new TEdit(form.get());
    edit->SetBounds(8, 8, 100, 21);
    ok = new TButton(form.get());
    ok->SetCaption("&OK");
    ok->SetBounds(8, 40, 75, 25);
    // The handlers hold the address of this struct, so a Dialog must stay where it was built;
    // moving it would leave them counting in the old object.
    ok->OnClick = [this](TObject*) { ++ok_clicks; };
    cancel = new TButton(form.get());
    cancel->SetCaption("&Cancel");
    cancel->SetBounds(96, 40, 75, 25);
    cancel->OnClick = [this](TObject*) { ++cancel_clicks; };
  }

  std::unique_ptr<TForm> form;
  TEdit* edit = nullptr;
  TButton* ok = nullptr;
  TButton* cancel = nullptr;
  int ok_clicks = 0;
  int cancel_clicks = 0;
};

// The close box of the title bar: the window system's close request goes to
// the native window, which hands it to the widget.
void PressCloseBox(QWidget* window) {
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
  // The window must have been shown before, as windowHandle is null until a native window exists.
  QCloseEvent request;
  QCoreApplication::sendEvent(window->windowHandle(), &request);
}

TEST(Form, ShowModalReturnsCancelForEveryWayOfClosing) {
  const std::vector<std::pair<const char*, std::function<void(TForm*)>>> kWays = {
      {"Close", [](TForm* f) { f->Close(); }},
      {"Hide", [](TForm* f) { f->Hide(); }},
      {"close box", [](TForm* f) { PressCloseBox(qtw::W(f)); }},
  };
  for (const auto& [name, close] : kWays) {
    SCOPED_TRACE(name);
    Dialog d;
    bool was_modal = false;
    Later([&] {
      // Noted before closing, since afterwards nothing would tell a modal showing from a plain
      // one.
      was_modal = qtw::W(d.form)->isVisible() && QGuiApplication::modalWindow() != nullptr;
      close(d.form.get());
    });
    EXPECT_EQ(d.form->ShowModal(), mrCancel);
    EXPECT_TRUE(was_modal);
    EXPECT_FALSE(d.form->Visible());
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
  }
}

TEST(Form, ShowModalOfAVisibleFormRaises) {
  Dialog d;
  d.form->Show();
  EXPECT_THROW(d.form->ShowModal(), sys::Exception);
}

// Return and Escape in the edit box leave both counters at 0. On the focused Cancel button, Return
// and Enter click once each, giving "0/2", and Escape does nothing. A plain QDialog would close on
// Escape and could press a default button on Return, so the last two checks make sure that no
// button is marked as default.
TEST(Form, EscapeClosesNothingAndEnterPressesOnlyTheFocusedButton) {
  Dialog d;
  std::vector<std::string> log;
  Later([&] {
    qtw::W(d.edit)->setFocus();
    QTest::keyClick(qtw::W(d.edit), Qt::Key_Return);  // no default button to press
    QTest::keyClick(qtw::W(d.edit), Qt::Key_Escape);
    log.push_back("edit: " + std::to_string(d.ok_clicks + d.cancel_clicks));
    qtw::W(d.cancel)->setFocus();
    QTest::keyClick(qtw::W(d.cancel), Qt::Key_Return);
    QTest::keyClick(qtw::W(d.cancel), Qt::Key_Enter);
    QTest::keyClick(qtw::W(d.cancel), Qt::Key_Escape);
    log.push_back("cancel: " + std::to_string(d.ok_clicks) + "/" + std::to_string(d.cancel_clicks));
    log.push_back(qtw::W(d.form)->isVisible() ? "still open" : "closed");
    d.form->Close();
  });
  d.form->ShowModal();
  EXPECT_EQ(log, (std::vector<std::string>{"edit: 0", "cancel: 0/2", "still open"}));
  EXPECT_FALSE(qtw::W(d.ok)->isDefault());
  EXPECT_FALSE(qtw::W(d.cancel)->isDefault());
}

// An accepted close only hides the form, so both can be shown again for the second half, where
// closeAllWindows must get past each of them.
TEST(Form, AcceptedCloseHidesAndVetoesNoQuit) {
  Dialog first;
  Dialog second;
  first.form->Show();
  second.form->Show();
  // Qt stops closing all windows at the first that ignores its close event.
  EXPECT_TRUE(qtw::W(first.form)->close());
  second.form->Show();
  first.form->Show();
  QApplication::closeAllWindows();
  EXPECT_FALSE(first.form->Visible());
  EXPECT_FALSE(second.form->Visible());
}

// A quit request must not end a modal showing or a nested message
// processing started after it, as QDialog::exec and QEventLoop::exec would.
TEST(Form, ShowModalAndMessageProcessingStillWorkAfterTerminate) {
  Dialog d;
  // Terminate is called with no Run active, so the request stays noted through the message
  // processing and the modal showing below.
  Application->Terminate();
  ASSERT_TRUE(Application->Terminated());

  bool dispatched = false;
  Later([&] { dispatched = true; });
  EXPECT_TRUE(test::PumpUntil([&] { return dispatched; }));

  std::vector<std::string> log;
  // The steps come 100 ms apart. If the pending quit cut the showing short, "returned" would be
  // logged ahead of them or the first step would find the form not open.
  Later([&] { log.push_back(qtw::W(d.form)->isVisible() ? "open" : "not open"); }, 50);
  Later([&] {
    log.push_back("closing");
    d.form->Close();
  }, 150);
  d.form->ShowModal();
  log.push_back("returned");
  EXPECT_EQ(log, (std::vector<std::string>{"open", "closing", "returned"}));

  // Run takes the request at once and clears it.
  EXPECT_EQ(Application->Run(), 0);
  EXPECT_FALSE(Application->Terminated());
}

// The main form's Close (or close box) inside a handler's message processing
// ends Run only once that handler has returned; the window stays meanwhile.
TEST(Form, MainFormClosedDuringANestedWaitEndsRunAfterTheHandler) {
  TForm* main_form = Application->MainForm();
  ASSERT_NE(main_form, nullptr);
  std::vector<std::string> log;
  Later([&] {
    // The "handler": a wait of several rounds of message processing.
    Later([&] { PressCloseBox(qtw::W(main_form)); }, 20);
    Later([&] { main_form->Close(); }, 40);
    // Ten rounds of 10 ms make a wait of about 100 ms, which covers the close requests due at 20
    // and 40 ms. Both therefore arrive while this step is still on the stack.
    for (int i = 0; i < 10; ++i) Application->ProcessMessagesFor(10ms);
    log.push_back(qtw::W(main_form)->isVisible() ? "visible in handler" : "hidden in handler");
    log.push_back(Application->Terminated() ? "quit noted" : "no quit");
  });
  EXPECT_EQ(Application->Run(), 0);
  log.push_back(qtw::W(main_form)->isVisible() ? "visible after Run" : "hidden after Run");
  EXPECT_EQ(log, (std::vector<std::string>{"visible in handler", "quit noted",
                                           "hidden after Run"}));
}

// With no handler in progress there is nothing to wait for: the close request ends Run and the
// main form is hidden by the time it returns.
TEST(Form, MainFormCloseBoxAtTheTopLevelEndsRun) {
  TForm* main_form = Application->MainForm();
  Later([&] { PressCloseBox(qtw::W(main_form)); });
  EXPECT_EQ(Application->Run(), 0);
  EXPECT_FALSE(main_form->Visible());
}

TEST(Form, BareMnemonicPressesItsButtonUnlessAnEditBoxHasTheFocus) {
  Dialog d;
  d.form->SetBareMnemonics(true);
  ASSERT_TRUE(test::ShowActive(d.form.get()));

  qtw::W(d.edit)->setFocus();
  QTest::keyClick(qtw::W(d.edit), Qt::Key_O);
  EXPECT_EQ(d.edit->Text(), "o");
  EXPECT_EQ(d.ok_clicks, 0);

  qtw::W(d.cancel)->setFocus();
  QTest::keyClick(qtw::W(d.cancel), Qt::Key_O);
  EXPECT_EQ(d.ok_clicks, 1);
  // Shift+C presses Cancel as well, so the case of the letter makes no difference.
  QTest::keyClick(qtw::W(d.cancel), Qt::Key_C, Qt::ShiftModifier);
  EXPECT_EQ(d.cancel_clicks, 1);
  QTest::keyClick(qtw::W(d.cancel), Qt::Key_X);  // no such mnemonic
  EXPECT_EQ(d.ok_clicks + d.cancel_clicks, 2);

  // Alt+letter works from the edit box too.
  qtw::W(d.edit)->setFocus();
  QTest::keyClick(qtw::W(d.edit), Qt::Key_C, Qt::AltModifier);
  // The click from Alt+letter is waited for, as it need not have happened when keyClick returns.
  // Clicks from bare letters are checked directly above.
  EXPECT_TRUE(test::PumpUntil([&] { return d.cancel_clicks == 2; }));
  EXPECT_EQ(d.edit->Text(), "o");
}

TEST(Form, BareLetterDoesNothingWithoutBareMnemonics) {
  Dialog d;
  ASSERT_TRUE(test::ShowActive(d.form.get()));
  qtw::W(d.cancel)->setFocus();
  QTest::keyClick(qtw::W(d.cancel), Qt::Key_O);
  EXPECT_EQ(d.ok_clicks, 0);
  QTest::keyClick(qtw::W(d.cancel), Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(test::PumpUntil([&] { return d.ok_clicks == 1; }));
}

// The active control decides the focus for the first showing only. After that the form remembers:
// the edit box had the focus when the form was hidden, so it gets it back, not Cancel.
TEST(Form, FocusGoesToTheActiveControlFirstAndBackToTheLastOneLater) {
  Dialog d;
  d.form->SetActiveControl(d.cancel);
  ASSERT_TRUE(test::ShowActive(d.form.get()));
  EXPECT_EQ(QApplication::focusWidget(), qtw::W(d.cancel));

  qtw::W(d.edit)->setFocus();
  d.form->Hide();
  ASSERT_TRUE(test::ShowActive(d.form.get()));
  EXPECT_EQ(QApplication::focusWidget(), qtw::W(d.edit));
}

TEST(Form, FocusIsGivenBackAcrossModalShowings) {
  Dialog d;
  d.form->SetActiveControl(d.ok);
  QWidget* first = nullptr;
  Later([&] {
    qtw::W(d.form)->activateWindow();
    // No widget has the focus until the window is active, so the step pumps messages until one
    // does before noting it.
    test::PumpUntil([&] { return QApplication::focusWidget() != nullptr; });
    first = QApplication::focusWidget();
    // Moves the focus off the active control before closing, so that the second showing can tell a
    // remembered focus from a repeated start at OK.
    qtw::W(d.cancel)->setFocus();
    d.form->Close();
  });
  d.form->ShowModal();
  QWidget* second = nullptr;
  Later([&] {
    qtw::W(d.form)->activateWindow();
    test::PumpUntil([&] { return QApplication::focusWidget() != nullptr; });
    second = QApplication::focusWidget();
    d.form->Close();
  });
  d.form->ShowModal();
  EXPECT_EQ(first, qtw::W(d.ok));
  EXPECT_EQ(second, qtw::W(d.cancel));
}

// The wait window: shown in front of the main window and hidden again, the
// main window takes the keyboard again.
TEST(Form, HidingAnActiveWindowActivatesTheMainWindowAgain) {
  TForm* main_form = Application->MainForm();
  ASSERT_TRUE(test::ShowActive(main_form));
  TForm wait(nullptr);
  wait.SetBorderStyle(bsNone);
  wait.Show();
  ASSERT_TRUE(test::PumpUntil([&] { return QApplication::activeWindow() == qtw::W(wait); }));
  wait.Hide();
  EXPECT_TRUE(test::PumpUntil([&] { return QApplication::activeWindow() == qtw::W(main_form); }));
  // The main form is shared, so it is hidden again and later tests do not start with it on the
  // screen.
  main_form->Hide();
}

TEST(Form, FirstShowingCenteredLaterOnesWhereItWasLeft) {
  Dialog d;  // fixed dialog frame: 3 px each side, caption 19 px
  d.form->Show();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The outer size is centered, not the client area: 240 + 6 by 120 + 6 + 19, or 246 by 145. On a
  // screen of 800 by 600 that gives 277, 227, with the half pixel dropped.
  EXPECT_EQ(qtw::W(d.form)->pos(), QPoint((screen.width() - (240 + 6)) / 2,
                                  (screen.height() - (120 + 25)) / 2));
  qtw::W(d.form)->move(17, 29);
  d.form->Hide();
  d.form->Show();
  EXPECT_EQ(qtw::W(d.form)->pos(), QPoint(17, 29));
}

// A designed position takes the place of the centering on first showing.
TEST(Form, DesignedPositionIsKept) {
  TForm form(nullptr);
  form.SetDesignedPosition(605, 242);
  form.Show();
  EXPECT_EQ(qtw::W(&form)->pos(), QPoint(605, 242));
}

TEST(Form, OuterSizeUsesClassicMetricsWithoutAReportedFrame) {
  struct Case {
    TFormBorderStyle style;
    bool menu;
    int client_width;
    int client_height;
  };
  // The client area is the outer size less frame, caption and menu bar. For the first row that is
  // 474 - 8 = 466 by 471 - 8 - 19 - 19 = 425; without a menu the height is 444.
  const Case kCases[] = {
      {bsSizeable, true, 474 - 8, 471 - 8 - 19 - 19},
      {bsSizeable, false, 474 - 8, 471 - 8 - 19},
      {bsDialog, false, 474 - 6, 471 - 6 - 19},
      {bsNone, false, 474, 471},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.style) * 10 + c.menu);
    TForm form(nullptr);
    form.SetBorderStyle(c.style);
    // The menu is added before the outer size is set, so its bar is counted when the client height
    // is worked out.
    if (c.menu) new TMainMenu(&form);
    form.SetOuterSize(474, 471);
    EXPECT_EQ(form.ClientWidth(), c.client_width);
    EXPECT_EQ(form.ClientHeight(), c.client_height);
    form.Show();
    // The condition is never true, so this just processes messages for 20 ms. Any late resize from
    // the window system then shows up in the checks repeated below.
    test::PumpUntil([] { return false; }, 20ms);
    EXPECT_EQ(form.ClientWidth(), c.client_width);
    EXPECT_EQ(form.ClientHeight(), c.client_height);
    EXPECT_EQ(qtw::ClientOf(&form)->y(), c.menu ? kMenuBarHeight : 0);
  }
}

TEST(Form, DialogFrameIsFixedWithTheCloseBoxOnly) {
  TForm form(nullptr);
  form.SetBorderStyle(bsDialog);
  form.SetClientSize(200, 100);
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(qtw::W(&form)->minimumSize(), QSize(200, 100));
  EXPECT_EQ(qtw::W(&form)->maximumSize(), QSize(200, 100));
  const Qt::WindowFlags flags = qtw::W(&form)->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
}

}  // namespace
}  // namespace quorvel::forms

namespace quorvel::forms {
namespace {

// The communications dialog's case: a modal showing, the focus on a radio
// item, the letter of OK with and without Alt.
TEST(Form, MnemonicLettersWorkInAModalShowingFromARadioItem) {
  for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::AltModifier)}) {
    SCOPED_TRACE(mods == Qt::AltModifier ? "Alt+O" : "O");
    TForm* main_form = Application->MainForm();
    // The main form is shown first so that there is a window to become active again after the
    // modal showing.
    ASSERT_TRUE(test::ShowActive(main_form));
    Dialog d;
    d.form->SetBareMnemonics(true);
    auto* group = new TRadioGroup(d.form.get());
    group->SetBounds(8, 70, 100, 60);
    group->SetItems({"COM 1", "COM 2"});
    group->SetItemIndex(0);
    // Replaces the counting handler, so in this test ok_clicks stays at 0 and the form closing is
    // the sign that OK was pressed.
    d.ok->OnClick = [&](TObject*) { d.form->Close(); };
    bool closed_by_letter = false;
    Later([&] {
      test::PumpUntil([&] { return qtw::W(d.form)->isActiveWindow(); });
      // The click selects the second item and moves the focus to it, so the key that follows
      // starts from a radio button and not from OK.
      QTest::mouseClick(qtw::ItemOf(group, 1), Qt::LeftButton);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, mods);
      closed_by_letter = test::PumpUntil([&] { return !qtw::W(d.form)->isVisible(); });
      // Closes the form even if the letter did nothing; otherwise ShowModal would not return and
      // the test would hang instead of failing.
      d.form->Close();
    });
    d.form->ShowModal();
    EXPECT_TRUE(closed_by_letter);
    // The letter must press OK without disturbing the selection made by the mouse.
    EXPECT_EQ(group->ItemIndex(), 1);
    // The main window is active again once the modal showing has ended.
    EXPECT_TRUE(test::PumpUntil([&] { return qtw::W(main_form)->isActiveWindow(); }));
    main_form->Hide();
  }
}

}  // namespace
}  // namespace quorvel::forms
