/*
 * Holds both ends of one pseudo-terminal for a test. The constructor opens the pair and makes the
 * master non-blocking; reads and writes then try the descriptor first and poll only on EAGAIN,
 * against a steady-clock deadline fixed at entry. ReadThrough and ReadUntilQuiet are built on
 * Read. A closed descriptor is kept as -1, which turns later reads and writes into empty results.
 */
#include "support/ptypair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvel::test {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "PtyPair: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

void CloseQuietly(int& fd) {
  if (fd < 0) return;
  ::close(fd);
  fd = -1;
}

// Clamped at 0 because poll takes a negative timeout as no limit at all. Part of a millisecond is
// cut off, so 0.9 ms left counts as expired.
int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtyPair::PtyPair() {
  char name[256] = {};
  if (::openpty(&master_fd_, &slave_fd_, name, nullptr, nullptr) != 0) Die("openpty");
  slave_path_ = name;
  for (int fd : {master_fd_, slave_fd_}) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) Die("FD_CLOEXEC");
  }
  const int flags = ::fcntl(master_fd_, F_GETFL);
  if (flags < 0 || ::fcntl(master_fd_, F_SETFL, flags | O_NONBLOCK) != 0) Die("O_NONBLOCK");
}

PtyPair::~PtyPair() {
  CloseQuietly(slave_fd_);
  CloseQuietly(master_fd_);
}

std::string PtyPair::Read(std::size_t count, std::chrono::milliseconds timeout) {
  std::string got;
  if (master_fd_ < 0) return got;
  const auto deadline = Clock::now() + timeout;
  while (got.size() < count) {
    char buffer[4096];
    // Never asks for more than the caller still wants; bytes beyond count stay queued for the next
    // call.
    const std::size_t want = std::min(sizeof buffer, count - got.size());
    const ssize_t n = ::read(master_fd_, buffer, want);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) break;  // EIO: nobody holds the slave any more
    pollfd p{master_fd_, POLLIN, 0};
    const int left = MsLeft(deadline);
    // Checked only after a read found nothing, so even a zero timeout collects bytes that are
    // already waiting.
    if (left == 0) break;
    if (::poll(&p, 1, left) < 0 && errno != EINTR) break;
  }
  return got;
}

std::string PtyPair::ReadThrough(char last, std::chrono::milliseconds timeout) {
  std::string got;
  const auto deadline = Clock::now() + timeout;
  while (got.empty() || got.back() != last) {
    const int left = MsLeft(deadline);
    // One byte at a time, so that nothing after the wanted byte is consumed.
    std::string one = Read(1, std::chrono::milliseconds(left));
    if (one.empty()) break;
    got += one;
  }
  return got;
}

std::string PtyPair::ReadUntilQuiet(std::chrono::milliseconds quiet) {
  std::string got;
  for (;;) {
    // Arriving bytes do not extend a window; the loop ends when a whole window brings none. With
    // quiet at 100 ms and one byte at 60 ms, it returns at about 200 ms.
    std::string more = Read(4096, quiet);
    if (more.empty()) return got;
    got += more;
  }
}

std::size_t PtyPair::Pending() const {
  int n = 0;
  if (master_fd_ < 0 || ::ioctl(master_fd_, FIONREAD, &n) != 0) return 0;
  return static_cast<std::size_t>(n);
}

std::size_t PtyPair::Write(std::string_view bytes, std::chrono::milliseconds timeout) {
  std::size_t written = 0;
  const auto deadline = Clock::now() + timeout;
  while (written < bytes.size() && master_fd_ >= 0) {
    const ssize_t n = ::write(master_fd_, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) break;
    pollfd p{master_fd_, POLLOUT, 0};
    const int left = MsLeft(deadline);
    if (left == 0) break;
    if (::poll(&p, 1, left) < 0 && errno != EINTR) break;
  }
  return written;
}

void PtyPair::CloseMaster() { CloseQuietly(master_fd_); }

void PtyPair::CloseSlave() { CloseQuietly(slave_fd_); }

}  // namespace quorvel::test
