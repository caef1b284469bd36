#pragma once
// Test processes never reach a real serial port by accident. Every test
// main calls InstallPortGuards() before the first test: from then on every
// COM number names a device that does not exist (opening it raises EBadId)
// until a test points it at a pseudo-terminal, and the port's UUCP lock
// files go to a private folder of this process instead of /var/lock.
// Fixtures that map COM numbers call RefuseRealPorts() in TearDown, which
// puts the refusal back.

#include <cstdint>
#include <string>

namespace quorvel::test {

// What a refused COM number names: a path under a folder that never exists.
std::string RefusedPortName(std::uint16_t com_number);

// Every COM number refused again (the device-name function of a test main).
void RefuseRealPorts();

// RefuseRealPorts() and the private lock folder; once, from main().
void InstallPortGuards();

// The private lock folder InstallPortGuards() made.
const std::string& TestLockDir();

}  // namespace quorvel::test
