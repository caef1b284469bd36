/*
 * Checks what RunGuarded does with an exception that leaves the function it runs. An installed
 * handler gets it as an exception_ptr, on whatever thread it was thrown; with no handler, or when
 * the handler itself throws, the class name and message go to stderr.
 */
#include "sys/threadfailure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "sys/exception.h"

namespace quorvel::sys {
namespace {

class ThreadFailureTest : public ::testing::Test {
protected:
  // The handler outlives a test, and the first one refers to a local string, so it must be cleared
  // here.
  void TearDown() override { SetThreadFailureHandler({}); }
};

TEST_F(ThreadFailureTest, EscapedExceptionReachesHandlerFromAnotherThread) {
  std::string seen;
  SetThreadFailureHandler([&](std::exception_ptr failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const EInOutError& e) {
      seen = std::string(e.ClassName()) + ":" + std::to_string(e.ErrorCode()) + ":" + e.Message();
    }
  });
  std::thread worker([] { RunGuarded([] { throw EInOutError(5, "Input/output error"); }); });
  // Joining first makes the worker's write to seen visible here without a lock.
  worker.join();
  EXPECT_EQ(seen, "EInOutError:5:Input/output error");
}

TEST_F(ThreadFailureTest, ThrowingHandlerDoesNotEscape) {
  SetThreadFailureHandler([](std::exception_ptr) { throw std::runtime_error("handler failed"); });
  testing::internal::CaptureStderr();
  RunGuarded([] { throw Exception("boom"); });
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Exception: boom"), std::string::npos);
}

TEST_F(ThreadFailureTest, WithoutHandlerFailureGoesToStderr) {
  testing::internal::CaptureStderr();
  RunGuarded([] { throw EOutOfMemory(); });
  EXPECT_NE(testing::internal::GetCapturedStderr().find("EOutOfMemory: Out of memory"),
            std::string::npos);
}

}  // namespace
}  // namespace quorvel::sys
