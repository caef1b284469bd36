/*
 * Puts up the windows that the main window's tests work on, and gives those tests the message loop
 * and the wire. SetUp sends device names to the pseudo-terminal before any form is created;
 * TearDown destroys the forms and then resets the variables the tests share. PumpFor and At run
 * messages, while WireNow and WireSettled read the far end of the line.
 */
#include "main_fixture.h"

#include <QTimer>

#include <cstdint>
#include <cstdio>

#include "forms/tapplication.h"
#include "link/apdcomport.h"
#include "support/realports.h"
#include "ui/alarmdlg.h"
#include "ui/alarmhelpdlg.h"
#include "ui/commsdlg.h"
#include "ui/helpdlg.h"
#include "ui/main.h"
#include "ui/wait_u.h"
#include "support/qtwidgets.h"

namespace quorvel::ui::test {

void MainWindowTest::SetUp() {
  // com1_missing_ is read at each lookup, not here, so MakeCom1Missing works on a fixture already
  // set up.
  link::SetDeviceNameForTesting([this](std::uint16_t com_number) {
    if (com_number == 1 && !com1_missing_) return pty_.SlavePath();
    return "/nonexistent/quorvel-com" + std::to_string(com_number);
  });
  forms::Application->OnException = [this](std::exception_ptr e) { failures_.push_back(e); };
  main = forms::Application->CreateForm<Tmain>();
  comsetup = forms::Application->CreateForm<Tcomsetup>();
  Help = forms::Application->CreateForm<THelp>();
  alarms = forms::Application->CreateForm<Talarms>();
  alarmhelp = forms::Application->CreateForm<Talarmhelp>();
  frmWait = forms::Application->CreateForm<TfrmWait>();
  main->Show();
  qtw::W(main)->activateWindow();
  forms::Application->ProcessMessages();
}

void MainWindowTest::TearDown() {
  forms::Application->DestroyForms();
  frmWait = nullptr;
  alarmhelp = nullptr;
  alarms = nullptr;
  Help = nullptr;
  comsetup = nullptr;
  main = nullptr;
  // The handler holds this fixture, so it must be gone before the fixture is.
  forms::Application->OnException = nullptr;
  quorvel::test::RefuseRealPorts();
  AlarmNumber = 0;
  AlarmAction = 0;
  AlarmsEntered = 0;
  ComPortNumber = 0;
}

void MainWindowTest::PumpFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    // The cast cuts to whole milliseconds: 0.4 ms left would become 0. The added one keeps the
    // last round from asking for no time.
    forms::Application->ProcessMessagesFor(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - now) + std::chrono::milliseconds(1));
  }
}

void MainWindowTest::At(std::chrono::milliseconds delay, std::function<void()> action) {
  QTimer::singleShot(delay, Qt::PreciseTimer, qtw::W(qtw::W(qtw::App())), std::move(action));
}

std::string MainWindowTest::WireNow() { return pty_.Read(pty_.Pending(), std::chrono::milliseconds(0)); }

std::string MainWindowTest::WireSettled() { return pty_.ReadUntilQuiet(std::chrono::milliseconds(150)); }

std::string Hex(const std::string& bytes) {
  std::string out;
  // unsigned keeps a byte such as E9 from being widened with its sign to FFFFFFE9.
  for (const unsigned char c : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X ", c);
    out += pair;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace quorvel::ui::test
