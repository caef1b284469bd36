// The POSIX backend of the serial port: a terminal device opened without
// blocking, held by flock and TIOCEXCL, set raw at 1200 8N1 without flow
// control, and written with poll so that a write can wait for the device
// and still be interrupted. Linux has no driver queue sizes to ask for; the
// terminal's own buffers serve.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "link/apdexception.h"
#include "link/serialbackend.h"
#include "sys/exception.h"

namespace quorvel::link::detail {

struct Device {
  int fd = -1;
  // A pipe whose read end a waiting write polls beside the device; a byte
  // in it, written by Interrupt, ends the wait.
  int wake_read = -1;
  int wake_write = -1;
  std::atomic<bool> interrupted{false};
};

namespace {

int RetryOnEintr(auto call) {
  int result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

void CloseFd(int& fd) {
  if (fd < 0) return;
  ::close(fd);  // not retried: on Linux the descriptor is gone even on EINTR
  fd = -1;
}

std::string OsText(int os_error) { return std::generic_category().message(os_error); }

// The group owning the device, which a user needs to be in to open it.
std::string OwningGroup(const std::string& device_name) {
  struct stat st {};
  if (::stat(device_name.c_str(), &st) == 0) {
    if (const group* g = ::getgrgid(st.st_gid)) return g->gr_name;
  }
  return "dialout";
}

void SetLine(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) throw errno;
  ::cfmakeraw(&tio);  // binary: no translation, no end-of-file or null handling
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, B1200) != 0 || ::cfsetospeed(&tio, B1200) != 0) throw errno;
  if (RetryOnEintr([&] { return ::tcsetattr(fd, TCSANOW, &tio); }) != 0) throw errno;
}

void RaiseDtrRts(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIS, &lines) == 0) return;
  // A pseudo-terminal has no modem lines: nothing to raise there.
  if (errno == ENOTTY || errno == EINVAL) return;
  throw errno;
}

void ReleaseDevice(Device* device) {
  if (device->fd >= 0) ::ioctl(device->fd, TIOCNXCL);
  CloseFd(device->fd);  // also drops the flock
  CloseFd(device->wake_read);
  CloseFd(device->wake_write);
  delete device;
}

}  // namespace

std::string PlatformDeviceName(std::uint16_t com_number) {
  // COM 0 names no device; opening it fails as a port that does not exist.
  if (com_number == 0) return {};
  return "/dev/ttyS" + std::to_string(com_number - 1);
}

Device* OpenDevice(const std::string& name) {
  Device* device = nullptr;
  try {
    device = new Device;
  } catch (const std::bad_alloc&) {
    throw sys::EOutOfMemory();
  }
  try {
    device->fd = RetryOnEintr(
        [&] { return ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (device->fd < 0) throw errno;
    // flock holds against every other opener, root included; TIOCEXCL
    // also turns away programs that do not lock.
    if (RetryOnEintr([&] { return ::flock(device->fd, LOCK_EX | LOCK_NB); }) != 0) {
      throw errno == EWOULDBLOCK ? EBUSY : errno;
    }
    if (::ioctl(device->fd, TIOCEXCL) != 0) throw errno;
    SetLine(device->fd);
    RaiseDtrRts(device->fd);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw errno;
    device->wake_read = wake[0];
    device->wake_write = wake[1];
  } catch (int os_error) {
    ReleaseDevice(device);
    std::rethrow_exception(MakeOpenError(os_error, name));
  }
  return device;
}

bool WriteAll(Device& device, const char* data, std::size_t size) {
  while (size > 0) {
    if (device.interrupted.load(std::memory_order_acquire)) return false;
    const ssize_t n = ::write(device.fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    // The device takes nothing now: sleep until it does or we are stopped.
    pollfd fds[2] = {{device.fd, POLLOUT, 0}, {device.wake_read, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    // Hung up or failed: the device is gone (a write would report EIO).
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  }
  return true;
}

void Interrupt(Device& device) {
  device.interrupted.store(true, std::memory_order_release);
  const char byte = 1;
  // A full pipe already wakes the writer.
  [[maybe_unused]] const ssize_t n = ::write(device.wake_write, &byte, 1);
}

void Purge(Device& device) { ::tcflush(device.fd, TCIOFLUSH); }

void CloseDevice(Device* device) { ReleaseDevice(device); }

std::exception_ptr MakeOpenError(int os_error, const std::string& device_name) {
  switch (os_error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return std::make_exception_ptr(EBadId());
    case EBUSY:
      return std::make_exception_ptr(EAlreadyOpen());
    case ENOMEM:
      return std::make_exception_ptr(sys::EOutOfMemory());
    case EACCES:
      return std::make_exception_ptr(sys::EInOutError(
          os_error, OsText(os_error) + ": " + device_name +
                        ". To use this port the user must be a member of the group \"" +
                        OwningGroup(device_name) + "\" that owns it, and log in again."));
    default:
      break;
  }
  if (os_error > 0) return std::make_exception_ptr(sys::EInOutError(os_error, OsText(os_error)));
  return std::make_exception_ptr(EAPDException(0, "Apro exception"));
}

}  // namespace quorvel::link::detail
