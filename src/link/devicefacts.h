#pragma once
// What the system tells about a character device without anyone opening it:
// whether a UART stands behind a serial port (sysfs), and whether another
// process has the device open (/proc). Both only read; neither opens a
// device. POSIX (Linux) only.

#include <sys/types.h>

#include <string>

namespace quorvel::link {

// True when <sys>/dev/char/<major>:<minor>/type says 0: a serial port node
// with no UART behind it. A device sysfs does not describe (a
// pseudo-terminal) or a port of a known type is not absent.
bool UartAbsent(const std::string& sys, dev_t rdev);

// True for a terminal: a pseudo-terminal slave (majors 136 to 143) or a
// device whose <sys>/dev/char/<major>:<minor>/subsystem is the tty class.
bool IsTerminalDevice(const std::string& sys, dev_t rdev);

// The id of a process other than this one that has the character device
// `rdev` open, found in <proc>/<pid>/fd/*; 0 when none is seen. It stops at
// the first holder. Processes whose descriptors this user may not look at
// (for an ordinary user, another user's) and kernel threads are passed over
// for one call each. It never waits for a file system: descriptors are
// looked at through the kernel's cached attributes (statx,
// AT_STATX_DONT_SYNC), never asking a file system's server. With many
// processes the looks are shared out to up to eight threads of its own, all
// ended before it returns.
pid_t OtherProcessHolding(const std::string& proc, dev_t rdev);

}  // namespace quorvel::link
