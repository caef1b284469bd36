/*
 * Keeps one handler behind a mutex and passes it exceptions that escaped a thread, falling back to
 * stderr when there is no handler or the handler itself throws.
 */
#include "threadfailure.h"

#include <cstdio>
#include <mutex>

#include "exception.h"

namespace quorvel::sys {
namespace {

std::mutex g_mutex;
ThreadFailureHandler g_handler;

void WriteToStderr(std::exception_ptr failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "exception: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "unknown exception\n");
  }
}

}  // namespace

void SetThreadFailureHandler(ThreadFailureHandler handler) {
  std::lock_guard lock(g_mutex);
  g_handler = std::move(handler);
}

void ReportThreadFailure(std::exception_ptr failure) noexcept {
  ThreadFailureHandler handler;
  {
    std::lock_guard lock(g_mutex);
    // Copied so that the handler runs with the mutex released; one that installs another handler
    // would otherwise lock the same mutex twice.
    handler = g_handler;
  }
  if (!handler) {
    WriteToStderr(failure);
    return;
  }
  try {
    handler(failure);
  } catch (...) {
    WriteToStderr(failure);
  }
}

}  // namespace quorvel::sys
