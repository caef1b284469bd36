/*
 * Each test throws through a real path (a button click, the form layer's dispatch, a guarded
 * thread) and checks what the crash reporter makes of it. The hook installed by the fixture runs
 * for each report dialog shown: it records what is on screen, then calls the test's answer, which
 * has to close the dialog before the raising code can go on. Results are then read from the
 * recorded dialogs, the log file and the reporter's count. The log is fresh for each test, but the
 * count, the main window and its port live on from test to test, so tests compare counts
 * relatively and put ports back.
 */
#include "crash/crashreporter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "crash/log/crashlog.h"
#include "crash/reportdialog.h"
#include "forms/dispatch.h"
#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tedit.h"
#include "forms/tmainmenu.h"
#include "forms/tradiogroup.h"
#include "link/apdcomport.h"
#include "link/apdexception.h"
#include "link/frames.h"
#include "support/ptypair.h"
#include "support/realports.h"
#include "sys/exception.h"
#include "sys/threadfailure.h"
#include "ui/commsdlg.h"
#include "ui/main.h"
#include "support/qtwidgets.h"

namespace quorvel::crash {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The Qt tab widget behind the dialog's page control.
QTabWidget* TabsOf(const ReportDialog& dialog) { return static_cast<QTabWidget*>(qtw::W(dialog.Pages)); }

// What a test saw of one report dialog while it was on screen.
struct Seen {
  std::string message;
  bool compact = false;
  bool restart_offered = false;
  bool copy_ticked_at_opening = true;
  bool application_modal = false;
  bool on_gui_thread = false;
  int visible_dialogs = 0;
  std::string general_tab;
  std::string first_tab;
};

// A crash log of its own per test, and the dialogs it meets answered by
// `answer` (default: OK pressed with Enter).
class ReporterTest : public ::testing::Test {
protected:
  // The hook reads the member `answer` when a dialog appears, not now, so a test may replace it at
  // any time after SetUp, even between two reports.
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer of our own, not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "reporter-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    CrashReporter::SetLogPathForTesting((dir_ / "app_tests.elf").string());
    answer = [](ReportDialog& dialog) { PressKey(qtw::W(dialog.OkButton), Qt::Key_Return); };
    CrashReporter::SetOnDialogShownForTesting([this](ReportDialog& dialog) {
      Seen seen;
      seen.message = qtw::W(dialog.MessageLabel)->text().toStdString();
      // Asks both the dialog's own flag and the real widget, so a flag out of step with the screen
      // fails the test.
      seen.compact = !dialog.DetailsShown() && !TabsOf(dialog)->isVisible();
      seen.restart_offered = dialog.RestartButton->Visible();
      seen.copy_ticked_at_opening = dialog.CopyChecked();
      seen.application_modal = dialog.Visible() && qtw::W(dialog)->windowModality() == Qt::ApplicationModal;
      seen.on_gui_thread = QThread::currentThread() == qApp->thread();
      for (QWidget* w : QApplication::topLevelWidgets()) {
        // Main windows and other forms are top-level widgets too; the cast lets just the visible
        // report dialogs count.
        if (w->isVisible() && dynamic_cast<ReportDialog*>(forms::qt::FormOf(w)) != nullptr) ++seen.visible_dialogs;
      }
      // Tab 0's caption and the current tab's caption are kept apart: when they are equal, the
      // dialog opened on its first page.
      seen.general_tab = TabsOf(dialog)->tabText(0).toStdString();
      seen.first_tab = TabsOf(dialog)->tabText(TabsOf(dialog)->currentIndex()).toStdString();
      // Recorded before the answer runs, so inside an answer dialogs.size() is the number of the
      // dialog now on screen, 1 for the first.
      dialogs.push_back(seen);
      answer(dialog);
    });
  }
  // The hook captures this fixture, so it has to be gone before the fixture is destroyed.
  void TearDown() override {
    CrashReporter::SetOnDialogShownForTesting({});
    CrashReporter::SetLogPathForTesting({});
    quorvel::test::RefuseRealPorts();
    fs::remove_all(dir_);
  }

  // sendEvent delivers at once, so whatever the key sets off has happened when this returns, and
  // the events can live on the stack. The release is sent even if the press has closed the dialog,
  // so the target widget must outlive its closing.
  static void PressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
  }

  // Runs `body` as an event handler, through the form layer's dispatch.
  static void RunHandler(const std::function<void()>& body) {
    forms::Dispatch([&](forms::TObject*) { body(); }, nullptr);
  }

  // Processes messages in slices of 10 ms until `done` holds or the limit passes. Running out of
  // time is not reported, so callers check the outcome themselves. A `done` that stays false turns
  // this into a pump of fixed length, which is how tests show that nothing more arrives.
  static void PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) forms::Application->ProcessMessagesFor(10ms);
  }

  // Counts the reports in the log file and, as a side effect, reloads log_. Tests that search log_
  // must call this first, after the report they look for. If the file does not exist, log_ becomes
  // empty.
  std::size_t LoggedReports() const {
    std::ifstream in(dir_ / "app_tests.elf", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    log_ = text.str();
    return crash::LogFormat::Reports(log_).size();
  }

  fs::path dir_;
  // Mutable because the const LoggedReports refreshes it.
  mutable std::string log_;
  std::vector<Seen> dialogs;
  // Runs on the thread that shows the dialog, while it is open. An answer that leaves the dialog
  // open leaves the code that raised the report waiting.
  std::function<void(ReportDialog&)> answer;
};

TEST_F(ReporterTest, PortThatCannotBeOpenedAtSendMinimumIsReportedAndTheWindowWorksOn) {
  // No such directory exists, so opening whichever port number is set fails.
  link::SetDeviceNameForTesting([](std::uint16_t n) { return "/nonexistent-quorvel/port" + std::to_string(n); });
  ui::main->Edit1->SetText("1234");
  // The count goes on from earlier tests in the same process, so the test looks at the difference
  // and not at the number itself.
  const int count = CrashReporter::ReportCount();
  ui::main->Send->Click();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].message.find(link::EBadId().Message()), std::string::npos) << dialogs[0].message;
  // rfind with start position 0 can match at the very beginning only, so this checks a prefix.
  EXPECT_EQ(dialogs[0].message.rfind("An error has occurred. The program goes on.\n", 0), 0u) << dialogs[0].message;
  EXPECT_TRUE(dialogs[0].compact);
  EXPECT_TRUE(dialogs[0].application_modal);
  EXPECT_FALSE(dialogs[0].copy_ticked_at_opening);
  EXPECT_EQ(dialogs[0].first_tab, dialogs[0].general_tab);
  EXPECT_EQ(CrashReporter::ReportCount(), count + 1);
  ASSERT_EQ(LoggedReports(), 1u);
  EXPECT_NE(log_.find("Exception class: EBadId\nMessage: " + link::EBadId().Message() + "\nError code: -2001\n"),
            std::string::npos);
  EXPECT_NE(log_.find("Call stack at the throw site:"), std::string::npos) << log_;
  EXPECT_NE(log_.find(std::string("Toolkit: Qt ") + qVersion() + ", platform plugin offscreen\n"), std::string::npos)
      << log_;

  // The window is as it was and sends once the port exists.
  EXPECT_EQ(ui::main->Edit1->Text(), "1234");
  // The same button now finds a device. The frame must come out of the other end of the
  // pseudo-terminal, and the dialog count must still be 1, so the failed first attempt left
  // nothing behind that blocks sending.
  test::PtyPair pty;
  link::SetDeviceNameForTesting([&](std::uint16_t) { return pty.SlavePath(); });
  ui::main->Send->Click();
  const std::string frame = link::BuildMinimumFrame("1234");
  EXPECT_EQ(pty.Read(frame.size(), 2000ms), frame);
  EXPECT_EQ(dialogs.size(), 1u);
  // Closes the port before the pseudo-terminal under it is destroyed; the main window is shared
  // with the tests that follow.
  ui::main->comms->SetOpen(false);
}

// The call stack at the throw site names the handler that failed: none of
// them ends in a tail call that takes its frame away (the build is
// optimised, as the program is).
TEST_F(ReporterTest, ThrowSiteStackNamesTheHandlerThatFailed) {
  test::PtyPair pty;
  // COM 1 is the pseudo-terminal, every other port is missing.
  link::SetDeviceNameForTesting([&](std::uint16_t n) {
    return n == 1 ? pty.SlavePath() : "/nonexistent-quorvel/port" + std::to_string(n);
  });
  // The last case goes through the setup form, which works on this global, so its value is kept
  // here and put back at the end.
  const std::int32_t port_number = ui::ComPortNumber;
  const struct {
    const char* name;
    // Plain function pointers, so the cases capture nothing and reach the program through its
    // global forms.
    void (*act)();
    const char* handler;
  } kCases[] = {
      {"Send Minimum at a missing port",
       [] {
         ui::main->comms->SetComNumber(2);
         ui::main->Send->Click();
       },
       "quorvel::ui::Tmain::SendClick("},
      {"Send Maximum at a missing port",
       [] {
         ui::main->comms->SetComNumber(2);
         ui::main->Button1->Click();
       },
       "quorvel::ui::Tmain::Button1Click("},
      {"port change to a missing port while open",
       [] {
         ui::main->comms->SetComNumber(1);
         ui::main->Send->Click();  // opens COM 1
         // Queued before the menu click, because the choice has to be made while that click is
         // still being handled: the stack is expected to hold CommunicationsSetup1Click. Item
         // index 4 stands for COM 5, one less than the port number, and that port is missing.
         QTimer::singleShot(0, [] {
           ui::comsetup->RadioGroup1->SetItemIndex(4);  // COM 5
           ui::comsetup->BitBtn1->Click();
         });
         ui::main->CommunicationsSetup1->Click();
       },
       "quorvel::ui::Tmain::CommunicationsSetup1Click("},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = dialogs.size();
    c.act();
    ASSERT_EQ(dialogs.size(), before + 1);
    // Called for its side effect: log_ must hold the report just written.
    LoggedReports();
    // The log grows by one report per case. Starting at the last separator keeps the handler of an
    // earlier case from matching.
    const std::size_t report = log_.rfind(crash::LogFormat::kSeparator);
    const std::size_t stack = log_.find("Call stack at the throw site:", report);
    ASSERT_NE(stack, std::string::npos) << log_.substr(report);
    // Cuts out the stack section alone, so the handler's name cannot be found elsewhere in the
    // report. Without a Modules heading, find gives npos and the piece runs to the end of the log.
    const std::string call_stack = log_.substr(stack, log_.find("\nModules\n", stack) - stack);
    EXPECT_NE(call_stack.find(c.handler), std::string::npos) << call_stack;
  }
  ui::main->comms->SetOpen(false);
  ui::main->comms->SetComNumber(1);
  ui::ComPortNumber = port_number;
}

TEST_F(ReporterTest, RestartOfferedFromTheFourthReportOfTheRunOn) {
  for (int i = 0; i < 6; ++i) {
    // Read before the throw, since the report adds one. The expectation follows the run's own
    // count, not i: from a count of 0 the numbers are 1 to 6 and Restart appears for the last
    // three; from a count of 10 it appears all six times.
    const int number = CrashReporter::ReportCount() + 1;
    RunHandler([] { throw sys::Exception("failure"); });
    ASSERT_EQ(dialogs.size(), static_cast<std::size_t>(i + 1));
    SCOPED_TRACE(number);
    EXPECT_EQ(dialogs.back().restart_offered, number >= 4);
  }
}

TEST_F(ReporterTest, EnterAndEscapeActAsOkWhereverTheFocusIs) {
  const struct {
    const char* name;
    int key;
    bool details;  // open the detailed view first, key to the call stack box
    // Looked up when the dialog is open, because the widgets belong to that one dialog.
    QWidget* (*target)(ReportDialog&);
  } kCases[] = {
      {"Enter on OK", Qt::Key_Return, false, [](ReportDialog& d) -> QWidget* { return qtw::W(d.OkButton); }},
      {"keypad Enter on Details", Qt::Key_Enter, false, [](ReportDialog& d) -> QWidget* { return qtw::W(d.DetailsButton); }},
      {"Escape on OK", Qt::Key_Escape, false, [](ReportDialog& d) -> QWidget* { return qtw::W(d.OkButton); }},
      {"Escape on the copy box", Qt::Key_Escape, false, [](ReportDialog& d) -> QWidget* { return qtw::W(d.CopyBox); }},
      {"Enter in a tab's text", Qt::Key_Return, true, [](ReportDialog& d) -> QWidget* { return TabsOf(d)->widget(1); }},
      {"Escape in a tab's text", Qt::Key_Escape, true, [](ReportDialog& d) -> QWidget* { return TabsOf(d)->widget(0); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    bool closed_by_key = false;
    answer = [&](ReportDialog& dialog) {
      // A tab's text is hidden in the compact view, so the detailed view is opened before a key is
      // sent to it.
      if (c.details) dialog.DetailsButton->Click();
      PressKey(c.target(dialog), c.key);
      // Taken straight after the key. If the key did not close the dialog, the click on OK does,
      // so a failing case is reported instead of leaving the test waiting.
      closed_by_key = !dialog.Visible();
      if (!closed_by_key) dialog.OkButton->Click();
    };
    bool after_raise = false;
    RunHandler([&] {
      throw sys::Exception("keys");
      after_raise = true;  // never runs: the handler ended at the throw
    });
    EXPECT_TRUE(closed_by_key);
    EXPECT_FALSE(after_raise);
  }
  // One log serves all the cases, so each case must have added exactly one report: six cases, six
  // reports.
  EXPECT_EQ(LoggedReports(), std::size(kCases));
}

TEST_F(ReporterTest, DetailsTogglesTheDetailedViewWithFourTabs) {
  answer = [](ReportDialog& dialog) {
    EXPECT_FALSE(TabsOf(dialog)->isVisible());
    // Measured before the first click; each return to the compact view must give exactly this
    // height again, so three rounds would show a height that creeps.
    const int compact_height = qtw::W(dialog)->height();
    for (int i = 0; i < 3; ++i) {
      dialog.DetailsButton->Click();
      EXPECT_TRUE(TabsOf(dialog)->isVisible());
      EXPECT_GT(qtw::W(dialog)->height(), compact_height);
      ASSERT_EQ(TabsOf(dialog)->count(), 4);
      EXPECT_EQ(TabsOf(dialog)->currentIndex(), 0);
      const auto stack = static_cast<QPlainTextEdit*>(TabsOf(dialog)->widget(1))->toPlainText().toStdString();
      EXPECT_NE(stack.find("ThrowingHandler"), std::string::npos) << stack;
      dialog.DetailsButton->Click();
      EXPECT_FALSE(TabsOf(dialog)->isVisible());
      EXPECT_EQ(qtw::W(dialog)->height(), compact_height);
    }
    dialog.OkButton->Click();
  };
  struct Local {
    // Not inlined, so that the function has a frame and a name of its own for the stack text to
    // show.
    __attribute__((noinline)) static void ThrowingHandler() { throw link::EAlreadyOpen(); }
  };
  RunHandler(Local::ThrowingHandler);
  EXPECT_EQ(dialogs.size(), 1u);
}

// What a screen reader is told of the dialog, read through Qt's
// accessibility interfaces as AT-SPI reads them: every control's role and
// name, the dialog's role, description and modal state.
TEST_F(ReporterTest, TheDialogTellsAScreenReaderWhatEachControlIs) {
  // The reporter's opening sentence, an empty line and the exception's own message. The dialog's
  // description and the message label must both equal it exactly.
  const std::string message = "An error has occurred. The program goes on.\n\nie_Open - device already open";
  answer = [&](ReportDialog& dialog) {
    // Qt owns and caches the interface it returns, so nothing here deletes it.
    const auto accessible = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); };
    const auto name = [&](QWidget* widget) { return accessible(widget)->text(QAccessible::Name).toStdString(); };
    QAccessibleInterface* window = accessible(qtw::W(dialog));
    EXPECT_EQ(window->role(), QAccessible::Dialog);
    EXPECT_EQ(name(qtw::W(dialog)), dialog.Caption());
    EXPECT_EQ(window->text(QAccessible::Description).toStdString(), message);
    EXPECT_TRUE(window->state().modal);
    struct Row {
      const char* what;
      QWidget* widget;
      QAccessible::Role role;
      std::string name;
    };
    // Filled while the dialog is open in its compact view: Details still reads "Details >>", and
    // the four text boxes must answer with role and name although their tabs are hidden.
    const Row kRows[] = {
        {"message", qtw::W(dialog.MessageLabel), QAccessible::StaticText, message},
        {"General box", TabsOf(dialog)->widget(0), QAccessible::EditableText, "General"},
        {"Call stack box", TabsOf(dialog)->widget(1), QAccessible::EditableText, "Call stack"},
        {"Modules box", TabsOf(dialog)->widget(2), QAccessible::EditableText, "Modules"},
        {"Processor box", TabsOf(dialog)->widget(3), QAccessible::EditableText, "Processor"},
        {"copy box", qtw::W(dialog.CopyBox), QAccessible::CheckBox, "Copy the report to the clipboard"},
        {"Restart", qtw::W(dialog.RestartButton), QAccessible::Button, "Restart"},
        {"Details", qtw::W(dialog.DetailsButton), QAccessible::Button, "Details >>"},
        {"OK", qtw::W(dialog.OkButton), QAccessible::Button, "OK"},
    };
    for (const Row& row : kRows) {
      SCOPED_TRACE(row.what);
      ASSERT_NE(row.widget, nullptr);
      EXPECT_EQ(accessible(row.widget)->role(), row.role);
      EXPECT_EQ(name(row.widget), row.name);
    }
    dialog.OkButton->Click();
  };
  RunHandler([] { throw link::EAlreadyOpen(); });
  EXPECT_EQ(dialogs.size(), 1u);
}

TEST_F(ReporterTest, CopyBoxTickedPutsTheReportOnTheClipboardUntickedLeavesIt) {
  for (const bool tick : {false, true}) {
    SCOPED_TRACE(tick);
    // Set anew in each pass, so the unticked pass has something to preserve and the ticked pass
    // cannot succeed on old contents.
    QGuiApplication::clipboard()->setText("what the technician had copied");
    answer = [tick](ReportDialog& dialog) {
      if (tick) qtw::W(dialog.CopyBox)->click();
      dialog.OkButton->Click();
    };
    RunHandler([] { throw sys::EInOutError(5, "Access denied on the clipboard test"); });
    const std::string clipboard = QGuiApplication::clipboard()->text().toStdString();
    if (!tick) {
      EXPECT_EQ(clipboard, "what the technician had copied");
      continue;
    }
    EXPECT_NE(clipboard.find("Message: Access denied on the clipboard test\nError code: 5\n"), std::string::npos);
    // A section from further on in the report, which shows that more than the message was copied.
    EXPECT_NE(clipboard.find("Processor state"), std::string::npos);
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());
  }
}

// Alt+C ticks the copy box when the key goes down: an Enter that follows at
// once (no message processed between them) leaves with the box ticked.
TEST_F(ReporterTest, AltCThenEnterAtOnceCopiesTheReport) {
  QGuiApplication::clipboard()->setText("what the technician had copied");
  bool ticked_before_enter = false;
  answer = [&](ReportDialog& dialog) {
    QTest::keyClick(qtw::W(dialog.OkButton), Qt::Key_C, Qt::AltModifier);
    // Read between the two keys; a tick that arrived later through a queued message would be
    // missed here.
    ticked_before_enter = dialog.CopyChecked();
    QTest::keyClick(qtw::W(dialog.CopyBox), Qt::Key_Return);
  };
  RunHandler([] { throw sys::EInOutError(5, "Access denied on the mnemonic test"); });
  EXPECT_TRUE(ticked_before_enter);
  const std::string clipboard = QGuiApplication::clipboard()->text().toStdString();
  EXPECT_NE(clipboard.find("Message: Access denied on the mnemonic test\n"), std::string::npos);
}

// Tries both ways in: thrown inside a handler, and handed to Report directly. The abort still ends
// its handler, but leaves no dialog, no count and no log file. The file check works because the
// log directory is new for this test.
TEST_F(ReporterTest, AbortIsNeverReported) {
  const int count = CrashReporter::ReportCount();
  bool after = false;
  RunHandler([&] {
    throw sys::EAbort();
    after = true;
  });
  CrashReporter::Report(std::make_exception_ptr(sys::EAbort()));
  EXPECT_FALSE(after);
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(CrashReporter::ReportCount(), count);
  EXPECT_FALSE(fs::exists(dir_ / "app_tests.elf"));
}

TEST_F(ReporterTest, ExceptionInAHandlerRunInsideAPacingWaitEndsOnlyThatHandler) {
  test::PtyPair pty;
  link::SetDeviceNameForTesting([&](std::uint16_t) { return pty.SlavePath(); });
  link::TApdComPort port;
  bool inner_after = false;
  bool outer_after = false;
  RunHandler([&] {
    // Has to fire while the outer handler sits in the pacing wait; if the wait were over within
    // 100 ms, the inner handler would not have run and no dialog would be recorded.
    QTimer::singleShot(100, [&] {
      RunHandler([&] {
        throw link::EOutputBufferTooSmall();
        inner_after = true;
      });
    });
    // The wait is given a function that processes messages, which is what lets the timer's handler
    // run inside it.
    port.PacingWait([](std::chrono::milliseconds wait) { forms::Application->ProcessMessagesFor(wait); });
    outer_after = true;
  });
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].message.find("Output buffer too small for block"), std::string::npos);
  EXPECT_FALSE(inner_after);
  // The inner exception was dealt with at its own dispatch and did not unwind the wait or the
  // outer handler.
  EXPECT_TRUE(outer_after);
}

TEST_F(ReporterTest, ExceptionOfAWorkerThreadIsShownByTheGuiThreadWhileTheWorkerWaits) {
  // Written by the worker and read by the GUI thread, hence atomic.
  std::atomic<bool> worker_returned{false};
  std::thread worker([&] {
    sys::RunGuarded([] { throw link::EBadId(); });
    worker_returned = true;
  });
  bool worker_waited = false;
  answer = [&](ReportDialog& dialog) {
    // Gives a worker that does not wait the time to return; the flag is sampled before OK is
    // clicked, while the worker should still be held.
    std::this_thread::sleep_for(50ms);
    worker_waited = !worker_returned;
    dialog.OkButton->Click();
  };
  // The GUI thread must process messages before it joins. Joining first would keep it from showing
  // the dialog, which is the situation of the next test.
  PumpUntil([&] { return worker_returned.load(); });
  worker.join();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].on_gui_thread);
  EXPECT_TRUE(worker_waited);
  ASSERT_EQ(LoggedReports(), 1u);
  EXPECT_NE(log_.find("Thread: background thread"), std::string::npos);
}

TEST_F(ReporterTest, WorkerLogsWithoutDialogWhenTheGuiThreadDoesNotTakeTheReport) {
  // The GUI thread is busy (joining the worker, as a closing port does).
  std::thread worker([] { sys::RunGuarded([] { throw link::EBadId(); }); });
  // join processes no messages, so it can return only because the worker gives up on the GUI
  // thread and writes the log itself.
  worker.join();
  EXPECT_TRUE(dialogs.empty());
  EXPECT_EQ(LoggedReports(), 1u);
  // The hand-over posted meanwhile is dropped, not shown late.
  PumpUntil([] { return false; }, 200ms);
  EXPECT_TRUE(dialogs.empty());
}

TEST_F(ReporterTest, ReportRaisedWhileADialogIsOpenIsShownAfterIt) {
  answer = [&](ReportDialog& dialog) {
    // The hook has already recorded this dialog, so a size of 1 means the first one is open; the
    // second is simply answered.
    if (dialogs.size() == 1) {
      // A timer of the program fires inside the open dialog and raises.
      QTimer::singleShot(0, [] { RunHandler([] { throw sys::Exception("second"); }); });
      // Keeps the first dialog open long enough for the timer to raise the second report.
      PumpUntil([] { return false; }, 100ms);
    }
    dialog.OkButton->Click();
  };
  RunHandler([] { throw sys::Exception("first"); });
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_NE(dialogs[0].message.find("first"), std::string::npos);
  EXPECT_NE(dialogs[1].message.find("second"), std::string::npos);
  // Taken as the second dialog appeared: the first was already gone, so the two were not stacked.
  EXPECT_EQ(dialogs[1].visible_dialogs, 1);
  EXPECT_EQ(LoggedReports(), 2u);
}

TEST_F(ReporterTest, UnwritableLogLocationReportGoesOnWithoutIt) {
  // Replaces the path set in SetUp. No file can be created under /proc/self, whatever rights the
  // test runs with.
  CrashReporter::SetLogPathForTesting("/proc/self/quorvel-cannot-be-here.elf");
  RunHandler([] { throw sys::Exception("no log"); });
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].message.find("no log"), std::string::npos);
}

// The program's own account of its state (start-up hands in the windows')
// closes the general section, read on the GUI thread at the report.
TEST_F(ReporterTest, GeneralSectionEndsWithTheProgramsState) {
  bool on_gui_thread = false;
  CrashReporter::SetProgramState([&on_gui_thread] {
    on_gui_thread = QThread::currentThread() == qApp->thread();
    return std::string("Port: COM 4, open\nLast frame sent (hex): 02 37 03\n");
  });
  RunHandler([] { throw link::EBadId(); });
  // The function captures a local by reference and has to be removed before the test returns.
  CrashReporter::SetProgramState({});
  ASSERT_EQ(LoggedReports(), 1u);
  EXPECT_TRUE(on_gui_thread);
  // Everything before the first line that begins with "Call stack" is the general section, so
  // state text printed further down would not count.
  const std::string general = log_.substr(0, log_.find("\nCall stack"));
  EXPECT_NE(general.find("\nPort: COM 4, open\nLast frame sent (hex): 02 37 03\n"), std::string::npos) << log_;
}

}  // namespace
}  // namespace quorvel::crash
