#pragma once
// One report at a time, each shown on the GUI thread.
//
// A report raised on the GUI thread while another one is open (a timer
// firing inside the dialog) is queued and shown after it; a report from
// another thread is posted to the GUI thread and that thread waits for its
// end, holding no lock while it waits. Where there is no GUI, or the GUI
// thread does not take a posted report within the hand-over time (it may be
// joining that very thread), the report goes to the fallback on the
// reporting thread instead, one at a time.
//
// Does not: decide what a report does (the `show` and `fallback` it is
// given do that). The GUI thread is the form layer's (forms/guithread.h).

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvel::crash {

class Report;

class ReportQueue final {
public:
  using Action = std::function<void(Report&)>;

  // show: on the GUI thread, one report at a time; fallback: on the
  // reporting thread, without a GUI.
  ReportQueue(std::chrono::milliseconds hand_over_timeout, Action show, Action fallback);
  ReportQueue(const ReportQueue&) = delete;
  ReportQueue& operator=(const ReportQueue&) = delete;

  // From any thread. On the GUI thread it returns when the report is done,
  // or at once when it was queued behind the report in progress; on another
  // thread when the GUI thread has finished it (or the fallback has).
  void Submit(const std::shared_ptr<Report>& report);

private:
  struct Job;
  void RunOnGuiThread(const std::shared_ptr<Job>& job);
  void HandOver(const std::shared_ptr<Report>& report);
  void Fallback(Report& report);

  std::chrono::milliseconds hand_over_timeout_;
  Action show_;
  Action fallback_;
  // GUI thread only: whether a report is in progress, and those behind it.
  int depth_ = 0;
  std::deque<std::shared_ptr<Job>> queue_;
  // Reports without a dialog, one at a time.
  std::mutex fallback_mutex_;
};

}  // namespace quorvel::crash
