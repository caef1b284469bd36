#pragma once
// Where and how the POSIX backend of the serial port reaches the system:
// the folders it reads and writes (the COM number links, sysfs, /proc, the
// UUCP lock folder) and the device calls (open, ioctl, write) whose effect
// a pseudo-terminal cannot show. The program uses the real ones; tests point
// the folders into a temporary tree and watch the calls. POSIX only.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace quorvel::link {

struct PosixPaths {
  std::string by_com = "/dev/serial/by-com";  // COM<n> links made by the udev rule
  std::string sys = "/sys";
  std::string proc = "/proc";
  std::string lock_dir = "/var/lock";
};

// The device calls the backend makes: opening a port and the calls on an
// open one. Each must behave as the system call of the same name.
struct PosixCalls {
  int (*open)(const char* path, int flags);
  int (*ioctl)(int fd, unsigned long request, void* arg);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
};

PosixPaths CurrentPosixPaths();
// Set before any port opens; the folders are read on each opening.
void SetPosixPathsForTesting(const PosixPaths& paths);

const PosixCalls& CurrentPosixCalls();
// nullptr restores the system's calls. Set while no port is open.
void SetPosixCallsForTesting(const PosixCalls* calls);

}  // namespace quorvel::link
