#pragma once
// One crash report: the facts taken when the exception reaches the reporter
// and the text built from them. No Qt here.
//
// The facts are taken at once on the reporting thread (the exception's
// class and message, the thread, the time, the raw throw-site stack), since
// the throw record may be overwritten later. The call stack's text needs
// symbolising, which is slow the first time in a process: StartCallStack
// begins it on a worker and CallStack() waits for the result, so the compact
// dialog can show while it runs.

#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <string>

#include "crash/core/throwcapture.h"

namespace quorvel::crash {

// The application as the report names it; set once at installation.
struct ApplicationFacts final {
  std::string title;
  std::string version;
  std::string command_line;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // The GUI toolkit and how it runs ("Qt 6.4.2, platform plugin xcb"),
  // taken at the report; empty where there is none.
  std::string toolkit;
};

struct FailureFacts final {
  std::string class_name;
  std::string message;
  std::optional<long long> error_code;  // the serial port's exceptions, EInOutError
  bool is_abort = false;                // EAbort: never reported
};

// The class, message and error code of the exception held by `failure`.
FailureFacts DescribeFailure(const std::exception_ptr& failure) noexcept;

// argv as one line, arguments with blanks or quotes quoted.
std::string JoinCommandLine(int argc, char** argv);

class Report final {
public:
  // Takes the facts of `failure` now, on the calling thread.
  Report(std::exception_ptr failure, const ApplicationFacts& application, bool on_gui_thread);

  const FailureFacts& Failure() const { return failure_; }
  // The program ends after this report (a failure of start-up, or one that
  // left the main block) instead of going on.
  void SetProgramEnds() { program_ends_ = true; }
  bool ProgramEnds() const { return program_ends_; }

  // The program's own account of its state ("Name: value" lines), told in
  // the general section; set on the GUI thread before the report is shown.
  void SetProgramState(std::string lines) { program_state_ = std::move(lines); }

  // Where the report is logged, or that and why it is not: the general
  // section's last line ("Crash log: ...").
  void SetLogLine(std::string line) { log_line_ = std::move(line); }

  // Begins symbolising on a worker (once); CallStack() waits for it.
  void StartCallStack();

  std::string General() const;
  std::string CallStack();
  std::string Modules() const { return modules_; }
  std::string Processor() const { return processor_; }
  // The whole report as put in the crash log and on the clipboard.
  std::string Text();

private:
  std::exception_ptr exception_;
  FailureFacts failure_;
  ApplicationFacts application_;
  std::string thread_;
  std::chrono::system_clock::time_point when_ = std::chrono::system_clock::now();
  std::chrono::steady_clock::duration up_time_{};
  ThrowSite site_;
  bool at_throw_site_ = false;
  bool program_ends_ = false;
  std::string system_;
  std::string program_state_;
  std::string log_line_;
  std::string modules_;
  std::string processor_;
  std::shared_future<std::string> call_stack_;
};

}  // namespace quorvel::crash
