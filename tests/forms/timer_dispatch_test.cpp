#include "forms/dispatch.h"
#include "forms/tbutton.h"
#include "forms/ttimer.h"
#include "sys/exception.h"
#include "testsupport.h"
#include "support/qtwidgets.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::forms {
namespace {

using namespace std::chrono_literals;

// Collects what reaches the application's exception handling.
class ExceptionSink {
public:
  ExceptionSink() {
    Application->OnException = [this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        messages.emplace_back(e.what());
      }
    };
  }
  ~ExceptionSink() { Application->OnException = nullptr; }
  ExceptionSink(const ExceptionSink&) = delete;
  ExceptionSink& operator=(const ExceptionSink&) = delete;

  std::vector<std::string> messages;
};

TEST(Dispatch, HandsAnEscapedExceptionToTheApplicationAndDropsEAbort) {
  ExceptionSink sink;
  TObject sender;
  TObject* seen = nullptr;
  Dispatch([&](TObject* s) { seen = s; }, &sender);
  EXPECT_EQ(seen, &sender);
  Dispatch([](TObject*) { throw sys::EInOutError(2, "Port not found"); }, &sender);
  Dispatch([](TObject*) { throw sys::EAbort(); }, &sender);
  Dispatch([](TObject*) { throw std::runtime_error("plain"); }, &sender);
  Dispatch(nullptr, &sender);  // no handler: nothing
  EXPECT_EQ(sink.messages, (std::vector<std::string>{"Port not found", "plain"}));
}

TEST(Dispatch, AnExceptionOfTheExceptionHandlingItselfIsContained) {
  Application->OnException = [](std::exception_ptr) { throw std::runtime_error("handler broke"); };
  TObject sender;
  EXPECT_NO_THROW(Dispatch([](TObject*) { throw sys::Exception("first"); }, &sender));
  Application->OnException = nullptr;
  // The default report writes to stderr and returns.
  EXPECT_NO_THROW(Dispatch([](TObject*) { throw sys::Exception("unreported"); }, &sender));
}

// A click handler that throws ends at the throw; Qt goes on dispatching.
TEST(Dispatch, AThrowingClickHandlerEndsThereAndTheLoopGoesOn) {
  ExceptionSink sink;
  TForm form(nullptr);
  auto* button = new TButton(&form);
  std::vector<std::string> steps;
  button->OnClick = [&](TObject* sender) {
    steps.push_back(sender == button ? "started" : "wrong sender");
    throw sys::Exception("Cannot open COM1");
  };
  button->Click();
  bool later = false;
  QTimer::singleShot(0, qtw::App(), [&] { later = true; });
  EXPECT_TRUE(test::PumpUntil([&] { return later; }));
  EXPECT_EQ(steps, (std::vector<std::string>{"started"}));
  EXPECT_EQ(sink.messages, (std::vector<std::string>{"Cannot open COM1"}));
}

// Records the order of a timer's ticks against reference marks.
struct TimerLog {
  std::vector<std::string> events;
  void Mark(const char* name, int ms) {
    QTimer::singleShot(ms, Qt::PreciseTimer, qtw::App(), [this, name] { events.emplace_back(name); });
  }
  bool WaitFor(const std::string& name) {
    return test::PumpUntil([&] { return std::find(events.begin(), events.end(), name) != events.end(); });
  }
};

TEST(Timer, CreatedEnabledAndTicksWithItsSender) {
  TTimer timer(nullptr);
  timer.SetInterval(50);
  EXPECT_TRUE(timer.Enabled());
  TObject* sender = nullptr;
  timer.OnTimer = [&](TObject* s) {
    sender = s;
    static_cast<TTimer*>(s)->SetEnabled(false);
  };
  EXPECT_TRUE(test::PumpUntil([&] { return sender != nullptr; }));
  EXPECT_EQ(sender, &timer);
  EXPECT_FALSE(timer.Enabled());
}

// Enabling an enabled timer changes nothing: its count goes on.
TEST(Timer, EnabledTrueToTrueKeepsTheCount) {
  TimerLog log;
  TTimer timer(nullptr);
  timer.SetInterval(400);
  timer.OnTimer = [&](TObject*) {
    log.events.emplace_back("tick");
    timer.SetEnabled(false);
  };
  QTimer::singleShot(300, qtw::App(), [&] { timer.SetEnabled(true); });
  log.Mark("600 ms", 600);  // a count restarted at 300 ms would tick at 700
  ASSERT_TRUE(log.WaitFor("600 ms"));
  EXPECT_EQ(log.events, (std::vector<std::string>{"tick", "600 ms"}));
}

// Switching it off and on again starts a fresh interval.
TEST(Timer, EnabledFalseToTrueStartsAFreshInterval) {
  TimerLog log;
  TTimer timer(nullptr);
  timer.SetInterval(400);
  timer.OnTimer = [&](TObject*) {
    log.events.emplace_back("tick");
    timer.SetEnabled(false);
  };
  QTimer::singleShot(250, qtw::W(qtw::W(qtw::App())), [&] {
    timer.SetEnabled(false);
    timer.SetEnabled(true);
  });
  log.Mark("500 ms", 500);  // the first count would have ended at 400
  ASSERT_TRUE(log.WaitFor("tick"));
  EXPECT_EQ(log.events, (std::vector<std::string>{"500 ms", "tick"}));
}

// OnTimer runs as a message: also inside a nested message processing.
TEST(Timer, TicksDuringANestedWait) {
  TTimer timer(nullptr);
  timer.SetInterval(30);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  for (int i = 0; i < 20 && ticks < 2; ++i) Application->ProcessMessagesFor(50ms);
  EXPECT_GE(ticks, 2);
}

}  // namespace
}  // namespace quorvel::forms

namespace quorvel::forms {
namespace {

// The pacing wait's pump: dispatches what is pending, and with nothing
// pending returns after its wait instead of blocking for good.
TEST(MessagePump, DispatchesPendingMessagesAndReturnsWhenNothingComes) {
  int dispatched = 0;
  QTimer::singleShot(0, qtw::App(), [&] { ++dispatched; });
  QTimer::singleShot(0, qtw::App(), [&] { ++dispatched; });
  test::PumpUntil([&] { return dispatched == 2; });
  EXPECT_EQ(dispatched, 2);
  EXPECT_EQ(Application->NestingDepth(), 0);
  int depth_inside = -1;
  QTimer::singleShot(0, qtw::App(), [&] { depth_inside = Application->NestingDepth(); });
  Application->ProcessMessagesFor(std::chrono::milliseconds(50));
  EXPECT_EQ(depth_inside, 1);
  for (int i = 0; i < 3; ++i) Application->ProcessMessagesFor(std::chrono::milliseconds(20));
  Application->ProcessMessagesFor(std::chrono::milliseconds(0));
  Application->ProcessMessages();
  EXPECT_EQ(Application->NestingDepth(), 0);
}

}  // namespace
}  // namespace quorvel::forms
