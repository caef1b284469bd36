// The process on POSIX: /proc/self/exe, argv, errno, _exit, the pthread name and
// the kernel's thread id, localtime_r.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "crash/core/process.h"
#include "crash/core/report.h"

namespace quorvel::crash::platform {

std::string ExecutablePath() {
  char buffer[4096];
  // readlink writes no terminating zero, so the string is built from the returned length. An error
  // or an empty result gives an empty string.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string CommandLine(int argc, char** argv) { return JoinCommandLine(argc, argv); }

// Reads errno on entry, so call it before anything else that may overwrite errno.
std::string LastErrorText() { return std::strerror(errno); }

void EndProcess(int code) noexcept { ::_exit(code); }

std::string ThreadName() {
  // Zero-filled, so a failed name lookup yields an empty string.
  char name[64] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

unsigned long long ThreadId() noexcept { return static_cast<unsigned long long>(::gettid()); }

std::string LocalTimeText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  // The part below one second: 1,700,000,000,042 ms leaves 42, printed as ".042".
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[80];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  char zone[16];
  std::strftime(zone, sizeof zone, "%z", &local);
  // Continues at text + n, over the terminator strftime wrote; zone already carries its sign, as
  // in "+0100".
  std::snprintf(text + n, sizeof text - n, ".%03lld (UTC%s)", static_cast<long long>(millis), zone);
  return text;
}

}  // namespace quorvel::crash::platform
