// Start-up and shutdown: the windows' order of creation and destruction, a
// failure while they are created, the message loop's end by Exit and by a
// close during a pacing wait, the port closed at exit, the title and icon.
#include "app/startup.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QTimer>

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tedit.h"
#include "forms/tmainmenu.h"
#include "link/apdcomport.h"
#include "startup_args.h"
#include "support/ptypair.h"
#include "support/realports.h"
#include "app/endsignals.h"
#include "link/uucplock.h"
#include "sys/exception.h"
#include "ui/alarmdlg.h"
#include "ui/alarmhelpdlg.h"
#include "ui/commsdlg.h"
#include "ui/helpdlg.h"
#include "ui/main.h"
#include "ui/wait_u.h"
#include "support/qtwidgets.h"

namespace quorvel::app::test {
namespace {

using std::chrono::milliseconds;

std::vector<QWidget*> TheSixWindows() {
  return {qtw::W(ui::main), qtw::W(ui::comsetup), qtw::W(ui::Help), qtw::W(ui::alarms),
          qtw::W(ui::alarmhelp), qtw::W(ui::frmWait)};
}

// Notes, in order, each top-level window that receives its first event, and
// whether any window was shown.
class WindowWatcher final : public QObject {
public:
  WindowWatcher() { qApp->installEventFilter(this); }
  ~WindowWatcher() override { qApp->removeEventFilter(this); }

  std::vector<QWidget*> first_seen;
  bool any_shown = false;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (auto* widget = qobject_cast<QWidget*>(watched)) {
      QWidget* window = widget->window();
      if (std::find(first_seen.begin(), first_seen.end(), window) == first_seen.end()) {
        first_seen.push_back(window);
      }
      if (event->type() == QEvent::Show && widget->isWindow()) any_shown = true;
    }
    return false;
  }
};

class StartupTest : public ::testing::Test {
protected:
  void SetUp() override {
    link::SetDeviceNameForTesting([this](std::uint16_t com_number) {
      return com_number == 1 ? pty_.SlavePath() : "/nonexistent/quorvel-com" + std::to_string(com_number);
    });
  }
  void TearDown() override { quorvel::test::RefuseRealPorts(); }

  Program::Reporter Recorder() {
    return [this](std::exception_ptr e) { reports_.push_back(e); };
  }

  quorvel::test::PtyPair pty_;
  std::vector<std::exception_ptr> reports_;
};

TEST_F(StartupTest, WindowsAreCreatedInOrderHiddenWithMainFirst) {
  Program program(argc, argv, Recorder());
  WindowWatcher watcher;
  ASSERT_TRUE(program.CreateWindows());
  const std::vector<QWidget*> six = TheSixWindows();
  std::vector<QWidget*> order;
  for (QWidget* w : watcher.first_seen) {
    if (std::find(six.begin(), six.end(), w) != six.end()) order.push_back(w);
  }
  EXPECT_EQ(order, six);
  EXPECT_EQ(program.Application().MainForm(), ui::main);
  EXPECT_FALSE(watcher.any_shown);
  EXPECT_FALSE(ui::main->comms->Open());
  EXPECT_EQ(ui::ComPortAtCreate, 1);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(StartupTest, FailureWhileCreatingIsReportedAndNoWindowShows) {
  Program program(argc, argv, Recorder());
  WindowWatcher watcher;
  const bool created = program.CreateWindows([](forms::TApplication& application) {
    ui::main = application.CreateForm<ui::Tmain>();
    ui::comsetup = application.CreateForm<ui::Tcomsetup>();
    throw sys::EOutOfMemory();
  });
  EXPECT_FALSE(created);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(reports_[0]), sys::EOutOfMemory);
  EXPECT_FALSE(watcher.any_shown);
  EXPECT_EQ(ui::main, nullptr);
  EXPECT_EQ(ui::comsetup, nullptr);
  EXPECT_EQ(program.Application().MainForm(), nullptr);
}

// Exit with the port open: the loop ends with 0, the windows go frmWait
// first and main last, and the port is closed with main (the device can be
// opened again at once; it is held exclusively while open).
TEST_F(StartupTest, ExitEndsTheLoopAndDestroysTheWindowsMainLast) {
  Program program(argc, argv, Recorder());
  ASSERT_TRUE(program.CreateWindows());
  std::vector<QObject*> destroyed;
  const std::vector<QWidget*> six = TheSixWindows();
  for (QWidget* w : six) {
    QObject::connect(w, &QObject::destroyed, [&destroyed](QObject* o) { destroyed.push_back(o); });
  }
  bool shown_in_loop = false;
  std::string wire;
  QTimer::singleShot(0, [&] {
    shown_in_loop = ui::main->Visible();
    ui::main->Send->Click();  // opens the port
    wire = pty_.Read(3, milliseconds(2000));
    ui::main->Exit1->Click();
  });
  EXPECT_EQ(program.Run(), 0);
  EXPECT_TRUE(shown_in_loop);
  program.DestroyWindows();
  const std::vector<QObject*> reverse(six.rbegin(), six.rend());
  EXPECT_EQ(destroyed, reverse);
  EXPECT_EQ(ui::main, nullptr);
  EXPECT_EQ(ui::frmWait, nullptr);
  EXPECT_EQ(wire, std::string("\x02" "0\x03"));
  link::TApdComPort again;
  EXPECT_NO_THROW(again.SetOpen(true));
  EXPECT_TRUE(reports_.empty());
}

// SIGTERM, SIGHUP and SIGINT with the port open end the program as File >
// Exit does: the loop ends with 0 and, once the windows are gone, the port
// is given back: its lock file removed, its exclusive mode cleared, and it
// opens again at once.
TEST_F(StartupTest, EndSignalsEndTheProgramAsExitDoes) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    Program program(argc, argv, Recorder());
    EndOnSignals();
    ASSERT_TRUE(program.CreateWindows());
    std::string wire;
    const std::string lock_path = quorvel::test::TestLockDir() + "/LCK.." + link::UucpLock::NameFor(pty_.SlavePath());
    bool locked_while_open = false;
    QTimer::singleShot(0, [&] {
      ui::main->Send->Click();  // opens the port
      wire = pty_.Read(3, milliseconds(2000));
      locked_while_open = std::filesystem::exists(lock_path);
      ::kill(::getpid(), signal);
    });
    EXPECT_EQ(program.Run(), 0);
    program.DestroyWindows();
    EXPECT_EQ(wire, std::string("\x02" "0\x03"));
    EXPECT_TRUE(locked_while_open) << lock_path;
    EXPECT_FALSE(std::filesystem::exists(lock_path)) << lock_path;
    int exclusive = -1;
    EXPECT_EQ(::ioctl(pty_.SlaveFd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    link::TApdComPort again;
    EXPECT_NO_THROW(again.SetOpen(true));
    EXPECT_TRUE(reports_.empty());
  }
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::signal(signal, SIG_DFL);
}

// The close box during the first pacing wait of a ticked sequence: the
// remaining frames still go out with their waits, the window staying up,
// and only then does the loop end.
TEST_F(StartupTest, CloseDuringAPacingWaitEndsAfterTheSequence) {
  Program program(argc, argv, Recorder());
  ASSERT_TRUE(program.CreateWindows());
  ui::main->CheckBox1->SetChecked(true);
  bool up_during_last_wait = false;
  bool waiting_during_last_wait = false;
  QTimer::singleShot(0, [&] { ui::main->Button3->Click(); });
  QTimer::singleShot(milliseconds(500), [&] { qtw::W(ui::main)->close(); });
  QTimer::singleShot(milliseconds(5000), [&] {
    up_during_last_wait = ui::main->Visible();
    waiting_during_last_wait = ui::frmWait->Visible();
  });
  EXPECT_EQ(program.Run(), 0);
  EXPECT_TRUE(up_during_last_wait);
  EXPECT_TRUE(waiting_during_last_wait);
  const std::string wire = pty_.ReadUntilQuiet(milliseconds(200));
  EXPECT_EQ(wire, std::string("\x02" "8F01\x03" "\x02" "9F00\x03" "\x02" "9F01\x03"));
  EXPECT_TRUE(reports_.empty());
}

// The test program is run a second time under the name TOOL.V2 (see the
// CMake file) with QUORVEL_EXPECTED_TITLE=Tool; under its own name it
// expects the rule applied to that name.
TEST_F(StartupTest, TitleComesFromTheExecutableNameAndIconIsMainIcon) {
  Program program(argc, argv, Recorder());
  ASSERT_TRUE(program.CreateWindows());
  const char* expected = std::getenv("QUORVEL_EXPECTED_TITLE");
  EXPECT_EQ(program.Application().Title(), expected ? expected : "startup_tests");
  EXPECT_EQ(QApplication::applicationName().toStdString(), program.Application().Title());
  // No display name: the caption is the window's own, nothing appended.
  EXPECT_EQ(qtw::W(ui::main)->windowTitle().toStdString(), "Quorvel Version 3.0 for Tessik");
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
  const QImage image = icon.pixmap(32, 32).toImage();
  std::set<QRgb> colors;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) colors.insert(image.pixel(x, y));
  }
  EXPECT_LE(colors.size(), 16u);
}

}  // namespace
}  // namespace quorvel::app::test
