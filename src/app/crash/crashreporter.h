#pragma once
// The crash reporter: installed before the first window exists, removed after
// the last one is gone. Every exception that escapes an event handler, the
// main block or a program thread is handed to Report.

#include <exception>

namespace quorvel::app {

class CrashReporter final {
public:
  static void Install(int argc, char** argv);
  // Reports one escaped exception and returns when the report is done.
  static void Report(std::exception_ptr failure) noexcept;
  static void Remove();
};

}  // namespace quorvel::app
