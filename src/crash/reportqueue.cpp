#include "crash/reportqueue.h"

#include <condition_variable>
#include <cstdio>

#include "forms/guithread.h"
#include "forms/tapplication.h"

namespace quorvel::crash {

// A report waiting for the GUI thread, with the thread that handed it over
// waiting for its end (no waiter for the GUI thread's own reports).
struct ReportQueue::Job {
  std::shared_ptr<Report> report;
  std::mutex mutex;
  std::condition_variable changed;
  bool taken = false;      // the GUI thread has it (queued or shown)
  bool abandoned = false;  // the waiter gave up before it was taken
  bool done = false;
};

ReportQueue::ReportQueue(std::chrono::milliseconds hand_over_timeout, Action show, Action fallback)
    : hand_over_timeout_(hand_over_timeout), show_(std::move(show)), fallback_(std::move(fallback)) {}

void ReportQueue::Submit(const std::shared_ptr<Report>& report) {
  if (forms::IsGuiThread()) {
    auto job = std::make_shared<Job>();
    job->report = report;
    RunOnGuiThread(job);
    return;
  }
  if (forms::Application != nullptr) {
    HandOver(report);
    return;
  }
  Fallback(*report);
}

// GUI thread: runs the job now, or queues it behind the report in progress.
void ReportQueue::RunOnGuiThread(const std::shared_ptr<Job>& job) {
  queue_.push_back(job);
  if (depth_ > 0) return;
  ++depth_;
  while (!queue_.empty()) {
    const std::shared_ptr<Job> next = queue_.front();
    queue_.pop_front();
    try {
      show_(*next->report);
    } catch (...) {
      std::fputs("The crash report could not be shown\n", stderr);
    }
    std::lock_guard lock(next->mutex);
    next->done = true;
    next->changed.notify_all();
  }
  --depth_;
}

// Another thread: hands the report to the GUI thread and waits, holding no
// lock of its own while it waits.
void ReportQueue::HandOver(const std::shared_ptr<Report>& report) {
  auto job = std::make_shared<Job>();
  job->report = report;
  const bool posted = forms::Queue([this, job] {
    {
      std::lock_guard lock(job->mutex);
      if (job->abandoned) return;
      job->taken = true;
      job->changed.notify_all();
    }
    RunOnGuiThread(job);
  });
  if (posted) {
    std::unique_lock lock(job->mutex);
    // The GUI thread may be busy (in a join of this very thread, say): give
    // it the hand-over time to take the report, then report it here.
    if (job->changed.wait_for(lock, hand_over_timeout_, [&] { return job->taken; })) {
      // Taken: wait for its end, however long the technician reads.
      job->changed.wait(lock, [&] { return job->done; });
      return;
    }
    job->abandoned = true;
  }
  Fallback(*report);
}

void ReportQueue::Fallback(Report& report) {
  std::lock_guard lock(fallback_mutex_);
  fallback_(report);
}

}  // namespace quorvel::crash
