#include "app/crash/crashreporter.h"

#include <cstdio>

#include "sys/exception.h"

// Minimal reporter: writes the failure to stderr until the full reporter lands.
namespace quorvel::app {

void CrashReporter::Install(int, char**) {}

void CrashReporter::Report(std::exception_ptr failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const sys::EAbort&) {
  } catch (const sys::Exception& e) {
    std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "unknown exception\n");
  }
}

void CrashReporter::Remove() {}

}  // namespace quorvel::app
