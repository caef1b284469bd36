#pragma once
// The main window's test fixture: the six windows created as start-up does,
// the main window shown and active, COM 1 on a pseudo-terminal, every
// exception that escapes a handler recorded instead of reported, and the
// process-wide variables back at their start values afterwards.

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ptypair.h"

namespace quorvel::ui::test {

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // COM 1 names a device that does not exist from now on.
  void MakeCom1Missing() { com1_missing_ = true; }

  // Processes window messages for `duration` (timers, posted clicks).
  static void PumpFor(std::chrono::milliseconds duration);
  // Runs `action` as a message of the loop `delay` from now (precise timer),
  // also inside a pacing wait.
  static void At(std::chrono::milliseconds delay, std::function<void()> action);

  // What has arrived on the line since the last call, without waiting.
  std::string WireNow();
  // What arrives until the line has been quiet for 150 ms.
  std::string WireSettled();

  quorvel::test::PtyPair pty_;
  std::vector<std::exception_ptr> failures_;

private:
  bool com1_missing_ = false;
};

// Bytes as hex pairs, for readable failure messages.
std::string Hex(const std::string& bytes);

}  // namespace quorvel::ui::test
