#pragma once
// TimerPeriod: while one exists, the system's timer runs at its finest
// period, so that the millisecond clock and timed waits keep to the
// millisecond. The constructor asks for the smallest period the timer
// offers; the destructor gives the same period back. The program holds one
// from start-up, before any window exists, to exit. Where the system's timer
// needs no such request (Linux), both do nothing. Never fails: a refused
// request leaves the timer as it was.

namespace quorvel::link {

class TimerPeriod final {
public:
  TimerPeriod();
  ~TimerPeriod();
  TimerPeriod(const TimerPeriod&) = delete;
  TimerPeriod& operator=(const TimerPeriod&) = delete;

private:
  // The period obtained, in milliseconds; 0 when none was requested.
  [[maybe_unused]] unsigned period_ms_ = 0;
};

}  // namespace quorvel::link
