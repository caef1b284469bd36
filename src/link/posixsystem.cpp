/*
 * Keeps the process-wide folders under a mutex and the device call table behind an atomic pointer,
 * for the backend to fetch.
 */
#include "link/posixsystem.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace quorvel::link {
namespace {

// open and ioctl are variadic, so the table's pointers need wrappers of fixed signature.
int SystemOpen(const char* path, int flags) { return ::open(path, flags); }
int SystemIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
ssize_t SystemWrite(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

constexpr PosixCalls kSystemCalls{&SystemOpen, &SystemIoctl, &SystemWrite};

std::mutex g_paths_mutex;
PosixPaths g_paths;
std::atomic<const PosixCalls*> g_calls{&kSystemCalls};

}  // namespace

PosixPaths CurrentPosixPaths() {
  std::lock_guard lock(g_paths_mutex);
  // Copied under the lock, so a later set cannot change what the caller holds.
  return g_paths;
}

void SetPosixPathsForTesting(const PosixPaths& paths) {
  std::lock_guard lock(g_paths_mutex);
  g_paths = paths;
}

const PosixCalls& CurrentPosixCalls() { return *g_calls.load(std::memory_order_acquire); }

void SetPosixCallsForTesting(const PosixCalls* calls) {
  // Only the pointer is kept: the caller's table must outlive its use.
  g_calls.store(calls != nullptr ? calls : &kSystemCalls, std::memory_order_release);
}

}  // namespace quorvel::link
