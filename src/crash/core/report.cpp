/*
 * Builds the readable report of a caught exception. The constructor gathers what belongs to the
 * moment and the calling thread: failure facts, thread, up time, stack, modules and registers.
 * Turning the stack into symbols is left to a task that StartCallStack launches and CallStack
 * waits for, so General can be had without that wait. Text joins all sections and therefore waits
 * too.
 */
#include "crash/core/report.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <typeinfo>

#include "crash/core/process.h"
#include "crash/core/symboliser.h"
#include "crash/core/systeminfo.h"
#include "sys/exception.h"
#include "sys/programthread.h"

namespace quorvel::crash {
namespace {

// Works only while a handler is active, since it asks the C++ runtime for the exception being
// handled. If demangling fails, the mangled name is used.
std::string DemangledCurrentType() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "unknown exception";
  int status = 0;
  char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name != nullptr ? name : type->name();
  // __cxa_demangle allocates with malloc, so the result goes to free; a null pointer is fine here.
  std::free(name);
  return result;
}

std::string ThreadDescription(bool on_gui_thread) {
  const std::string name = platform::ThreadName();
  std::string text = on_gui_thread ? "main thread (windows)" : "background thread";
  if (!name.empty()) text += " \"" + name + "\"";
  text += ", id " + std::to_string(platform::ThreadId());
  return text;
}

// Hours are not wrapped into days: 3,723,004 ms gives "1:02:03.004".
std::string FormatDuration(std::chrono::steady_clock::duration duration) {
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", ms / 3'600'000, ms / 60'000 % 60,
                ms / 1000 % 60, ms % 1000);
  return text;
}

}  // namespace

// Rethrows the exception to sort it by type; `failure` must not be null. Handlers are tried in
// order, so EAbort comes ahead of the more general ones. Facts are filled field by field, so those
// set before a failed copy survive.
FailureFacts DescribeFailure(const std::exception_ptr& failure) noexcept {
  FailureFacts facts;
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const sys::EAbort& e) {
      facts.is_abort = true;
      facts.class_name = e.ClassName();
      facts.message = e.Message();
    } catch (const sys::Exception& e) {
      facts.class_name = e.ClassName();
      facts.message = e.Message();
      if (e.HasErrorCode()) facts.error_code = e.ErrorCode();
    } catch (const std::exception& e) {
      facts.class_name = DemangledCurrentType();
      facts.message = e.what();
    } catch (...) {
      facts.class_name = DemangledCurrentType();
    }
  } catch (...) {
    // Out of memory while copying the texts: report what we have.
  }
  return facts;
}

std::string JoinCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
    if (i > 0) line += ' ';
    const std::string_view arg = argv[i];
    // An empty argument fails this test too and is written as "", so it stays visible.
    if (!arg.empty() && arg.find_first_of(" \t\"'\\") == std::string_view::npos) {
      line += arg;
      continue;
    }
    line += '"';
    for (const char c : arg) {
      // Inside quotes, a quote or backslash gets a backslash in front: the argument a"b becomes
      // "a\"b".
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

// Construct it on the thread that caught the failure, because the thread description and the
// fallback stack come from the calling thread. Members are initialised in declaration order, so
// exception_ has to be declared before failure_, which reads it.
Report::Report(std::exception_ptr failure, const ApplicationFacts& application, bool on_gui_thread)
    : exception_(std::move(failure)),
      failure_(DescribeFailure(exception_)),
      application_(application),
      thread_(ThreadDescription(on_gui_thread)),
      up_time_(std::chrono::steady_clock::now() - application.started) {
  if (auto site = ThrowSiteOf(exception_)) {
    site_ = *site;
    at_throw_site_ = true;
  } else {
    // Fills only the stack; site_.registers keeps its initial value, which the processor section
    // then describes.
    CaptureStack(site_.stack);
  }
  system_ = platform::DescribeSystem();
  modules_ = FormatModules(LoadedModules());
  processor_ = DescribeProcessor(site_.registers);
}

void Report::StartCallStack() {
  // A valid future means the work was already started, so repeated calls do nothing.
  if (call_stack_.valid()) return;
  // The task gets its own copies of stack and heading, so it needs nothing from this Report while
  // it runs.
  const RawStack stack = site_.stack;
  const std::string heading = at_throw_site_ ? "Call stack at the throw site:\n"
                                             : "Call stack where the exception was caught (no throw site recorded):\n";
  auto symbolise = [stack, heading] { return heading + FormatStack(Symbolise(stack)); };
  try {
    // Shared, because get() on a plain future works only once and the text may be asked for
    // repeatedly.
    call_stack_ = sys::StartProgramTask(symbolise).share();
  } catch (const std::system_error&) {
    // No thread to be had: symbolise when the text is asked for.
    call_stack_ = std::async(std::launch::deferred, symbolise).share();
  }
}

std::string Report::General() const {
  std::string text;
  text += "Date and time: " + platform::LocalTimeText(when_) + "\n";
  text += "Exception class: " + failure_.class_name + "\n";
  text += "Message: " + failure_.message + "\n";
  if (failure_.error_code) text += "Error code: " + std::to_string(*failure_.error_code) + "\n";
  text += "Thread: " + thread_ + "\n";
  text += "Application: " + application_.title + "\n";
  text += "Version: " + application_.version + "\n";
  text += system_;
  if (!application_.toolkit.empty()) text += "Toolkit: " + application_.toolkit + "\n";
  text += "Command line: " + application_.command_line + "\n";
  text += "Up time: " + FormatDuration(up_time_) + "\n";
  text += program_state_;
  // Ends the program state with a line break if it lacks one, so the log line starts on its own
  // line.
  if (!program_state_.empty() && program_state_.back() != '\n') text += "\n";
  if (!log_line_.empty()) text += log_line_ + "\n";
  return text;
}

// Starting first guarantees a valid future. get() blocks until the symbols are ready, or runs the
// deferred work on this thread, and rethrows what the task threw.
std::string Report::CallStack() {
  StartCallStack();
  return call_stack_.get();
}

std::string Report::Text() {
  std::string text = "General information\n";
  text += General();
  text += "\n";
  text += CallStack();
  text += "\nModules\n";
  text += modules_;
  text += "\nProcessor state\n";
  text += processor_;
  return text;
}

}  // namespace quorvel::crash
