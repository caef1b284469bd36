#include "sys/programthread.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys/exception.h"

namespace quorvel::sys {
namespace {

// What ran, in order, and on which thread.
struct Event {
  std::string what;
  std::thread::id thread;
};

std::mutex g_mutex;
std::vector<Event> g_events;

void Record(std::string what) {
  std::lock_guard lock(g_mutex);
  g_events.push_back({std::move(what), std::this_thread::get_id()});
}

void Started() noexcept { Record("started"); }
void Ending() noexcept { Record("ending"); }

std::vector<Event> Events() {
  std::lock_guard lock(g_mutex);
  return g_events;
}

// The two ways a program thread starts, each run to its end (a task's
// result or exception taken from its future).
struct Start {
  const char* name;
  std::function<void(std::function<void()>)> run;
};

const Start kStarts[] = {
    {"StartProgramThread", [](std::function<void()> body) { StartProgramThread(std::move(body)).join(); }},
    {"StartProgramTask",
     [](std::function<void()> body) {
       std::future<void> done = StartProgramTask(std::move(body));
       try {
         done.get();
       } catch (const Exception& e) {
         Record(std::string("future: ") + e.Message());
       }
     }},
};

class ProgramThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_events.clear();
    SetThreadHooks({&Started, &Ending});
    SetThreadFailureHandler([](std::exception_ptr failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const Exception& e) {
        Record(std::string("handler: ") + e.Message());
      }
    });
  }
  void TearDown() override {
    SetThreadHooks({});
    SetThreadFailureHandler({});
  }
};

TEST_F(ProgramThreadTest, HooksRunOnTheNewThreadAroundItsBody) {
  for (const Start& start : kStarts) {
    SCOPED_TRACE(start.name);
    g_events.clear();
    start.run([] { Record("body"); });
    const std::vector<Event> events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].what, "started");
    EXPECT_EQ(events[1].what, "body");
    EXPECT_EQ(events[2].what, "ending");
    EXPECT_NE(events[0].thread, std::this_thread::get_id());
    EXPECT_EQ(events[1].thread, events[0].thread);
    EXPECT_EQ(events[2].thread, events[0].thread);
  }
}

// A thread's failure goes to the thread failure handler (the reporter),
// inside the thread's scope; a task's to its future, for the one who waits
// for it. The end hook runs either way.
TEST_F(ProgramThreadTest, EscapedExceptionGoesToTheHandlerFromAThreadToTheFutureFromATask) {
  const struct {
    const Start& start;
    std::vector<std::string> events;
  } kCases[] = {
      {kStarts[0], {"started", "handler: escaped", "ending"}},
      {kStarts[1], {"started", "ending", "future: escaped"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.start.name);
    g_events.clear();
    c.start.run([] { throw Exception("escaped"); });
    std::vector<std::string> seen;
    for (const Event& e : Events()) seen.push_back(e.what);
    EXPECT_EQ(seen, c.events);
  }
}

}  // namespace
}  // namespace quorvel::sys
