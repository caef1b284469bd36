// The POSIX backend of the serial port: a terminal device opened without
// blocking, held by the UUCP lock file, flock and TIOCEXCL, refused when
// another process has it open however it opened it, set raw at 1200 8N1
// without flow control, and written with poll so that a write can wait for
// the device and still be interrupted. Linux has no driver queue sizes to
// ask for; the terminal's own buffers serve.
//
// COM n is the udev rule's link /dev/serial/by-com/COM<n> (a USB adapter)
// when there is one, else the built-in port /dev/ttyS(n-1); only a missing
// link falls back.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "link/apdexception.h"
#include "link/devicefacts.h"
#include "link/posixsystem.h"
#include "link/serialbackend.h"
#include "link/uucplock.h"
#include "sys/exception.h"

namespace quorvel::link::detail {

struct Device {
  int fd = -1;
  // Whether this component set TIOCEXCL: only then may it clear it.
  bool made_exclusive = false;
  std::unique_ptr<UucpLock> uucp_lock;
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

std::string GroupName(gid_t gid) {
  if (const group* g = ::getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

std::string UserName(uid_t uid) {
  if (const passwd* p = ::getpwuid(uid)) return p->pw_name;
  return std::to_string(uid);
}

// What a user refused access to the device can do about it: join the owning
// group where that group may read and write it; otherwise who may.
std::string PermissionAdvice(const std::string& device_name) {
  struct stat st {};
  if (::stat(device_name.c_str(), &st) != 0) return {};
  constexpr mode_t kGroupRw = S_IRGRP | S_IWGRP;
  if ((st.st_mode & kGroupRw) == kGroupRw) {
    return " To use this port the user must be a member of the group \"" + GroupName(st.st_gid) +
           "\" that owns it, and log in again.";
  }
  std::string who;
  if ((st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR)) {
    who = "its owner \"" + UserName(st.st_uid) + "\"";
  }
  if ((st.st_mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH)) {
    who += who.empty() ? "users outside its group \"" : " and users outside its group \"";
    who += GroupName(st.st_gid) + "\"";
  }
  if (who.empty()) who = "no user but root";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return std::string(" Its mode ") + mode + " lets " + who + " read and write it.";
}

// The steps of an opening. Each returns 0 when done, else the error number
// the opening fails with; a failed step leaves what it made in the Device,
// for ReleaseDevice to undo.

int SetLine(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return errno;
  ::cfmakeraw(&tio);  // binary: no translation, no end-of-file or null handling
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, B1200) != 0 || ::cfsetospeed(&tio, B1200) != 0) return errno;
  if (RetryOnEintr([&] { return ::tcsetattr(fd, TCSANOW, &tio); }) != 0) return errno;
  return 0;
}

int RaiseDtrRts(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (CurrentPosixCalls().ioctl(fd, TIOCMBIS, &lines) == 0) return 0;
  // A pseudo-terminal has no modem lines: nothing to raise there.
  if (errno == ENOTTY || errno == EINVAL) return 0;
  return errno;
}

// Before the device is opened, so that a program that holds it is never
// disturbed by our opening it: the lock file that programs keep to, then
// any other process that has the terminal open however it opened it (a
// plain open() included), as far as this user may see other processes.
int RefuseHolders(Device& device, const PosixPaths& paths, const struct stat& named) {
  if (const int held = device.uucp_lock->Take(); held != 0) return held;
  if (S_ISCHR(named.st_mode) && IsTerminalDevice(paths.sys, named.st_rdev) &&
      OtherProcessHolding(paths.proc, named.st_rdev) != 0) {
    return EBUSY;
  }
  return 0;
}

int OpenTerminal(Device& device, const std::string& name) {
  device.fd = RetryOnEintr(
      [&] { return CurrentPosixCalls().open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  // A serial port node whose hardware does not answer.
  if (device.fd < 0) return errno == EIO ? ENODEV : errno;
  return 0;
}

// The opened descriptor is the device that was checked, a terminal, and
// not a built-in port without hardware.
int CheckOpened(const Device& device, const PosixPaths& paths, const struct stat& named) {
  struct stat st {};
  if (::fstat(device.fd, &st) != 0) return errno;
  // The name led elsewhere while we looked: what was checked is gone.
  if (st.st_rdev != named.st_rdev) return ENODEV;
  // Looked up by the opened device's own number, so a pseudo-terminal
  // bound at a port's path is never taken for that port.
  if (S_ISCHR(st.st_mode) && UartAbsent(paths.sys, st.st_rdev)) return ENODEV;
  termios probe{};
  if (::tcgetattr(device.fd, &probe) != 0) return errno;
  return 0;
}

// flock holds against every other opener, root included; TIOCEXCL also
// turns away programs that do not lock.
int HoldExclusively(Device& device) {
  if (RetryOnEintr([&] { return ::flock(device.fd, LOCK_EX | LOCK_NB); }) != 0) {
    return errno == EWOULDBLOCK ? EBUSY : errno;
  }
  // Root passes another holder's TIOCEXCL: that holder still has the port.
  int exclusive = 0;
  if (CurrentPosixCalls().ioctl(device.fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return EBUSY;
  if (CurrentPosixCalls().ioctl(device.fd, TIOCEXCL, nullptr) != 0) return errno;
  device.made_exclusive = true;
  return 0;
}

int MakeWakePipe(Device& device) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
  device.wake_read = wake[0];
  device.wake_write = wake[1];
  return 0;
}

int OpenSteps(Device& device, const std::string& name, const PosixPaths& paths) {
  // A name that leads nowhere (an adapter's link whose adapter is gone)
  // gets no lock file made for it.
  struct stat named {};
  if (::stat(name.c_str(), &named) != 0) return errno;
  if (const int error = RefuseHolders(device, paths, named)) return error;
  if (const int error = OpenTerminal(device, name)) return error;
  if (const int error = CheckOpened(device, paths, named)) return error;
  if (const int error = HoldExclusively(device)) return error;
  if (const int error = SetLine(device.fd)) return error;
  if (const int error = RaiseDtrRts(device.fd)) return error;
  return MakeWakePipe(device);
}

void ReleaseDevice(Device* device) {
  // Another holder's exclusive mode is never ours to clear.
  if (device->made_exclusive) CurrentPosixCalls().ioctl(device->fd, TIOCNXCL, nullptr);
  CloseFd(device->fd);  // also drops the flock
  if (device->uucp_lock) device->uucp_lock->Release();
  CloseFd(device->wake_read);
  CloseFd(device->wake_write);
  delete device;
}

struct ReleaseOnExit {
  void operator()(Device* device) const { ReleaseDevice(device); }
};

}  // namespace

std::string PlatformDeviceName(std::uint16_t com_number) {
  // COM 0 names no device; opening it fails as a port that does not exist.
  if (com_number == 0) return {};
  // A link, even one whose adapter is gone: opening it then fails as a port
  // that does not exist.
  const std::string link = CurrentPosixPaths().by_com + "/COM" + std::to_string(com_number);
  // Only a link that is not there falls back to the built-in port. Any
  // other failure to look (the folder not searchable) is this port's own:
  // the link's name is kept and the opening reports the error, never
  // another device.
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0 || errno != ENOENT) return link;
  return "/dev/ttyS" + std::to_string(com_number - 1);
}

Device* OpenDevice(const std::string& name) {
  const PosixPaths paths = CurrentPosixPaths();
  std::unique_ptr<Device, ReleaseOnExit> device;
  try {
    device.reset(new Device);
    device->uucp_lock = std::make_unique<UucpLock>(paths.lock_dir, UucpLock::NameFor(name));
  } catch (const std::bad_alloc&) {
    throw sys::EOutOfMemory();
  }
  if (const int os_error = OpenSteps(*device, name, paths); os_error != 0) {
    // A stale lock file that stays is named in the report.
    const std::string refusal = device->uucp_lock->Refusal();
    device.reset();  // released before the error is raised
    if (os_error == EBUSY && !refusal.empty()) throw EAlreadyOpen(refusal);
    std::rethrow_exception(MakeOpenError(os_error, name));
  }
  return device.release();
}

bool WriteAll(Device& device, const char* data, std::size_t size) {
  while (size > 0) {
    if (device.interrupted.load(std::memory_order_acquire)) return false;
    const ssize_t n = CurrentPosixCalls().write(device.fd, data, size);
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
          os_error, OsText(os_error) + ": " + device_name + "." + PermissionAdvice(device_name)));
    default:
      break;
  }
  if (os_error > 0) return std::make_exception_ptr(sys::EInOutError(os_error, OsText(os_error)));
  return std::make_exception_ptr(EAPDException(0, "Apro exception"));
}

}  // namespace quorvel::link::detail
