#pragma once
// The seam between the shared port logic (apdcomport.cpp: queue, states,
// writer thread) and one operating system. serialbackend_posix.cpp and
// serialbackend_win.cpp each define exactly these functions; CMake compiles one
// of them. Private to the link layer.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace quorvel::link::detail {

// One open device, defined by the backend.
struct Device;

// The platform's name for COM n.
std::string PlatformDeviceName(std::uint16_t com_number);

// Opens the device for reading and writing, exclusively, asks for 4096-byte
// driver queues, sets the line (1200 baud, 8N1, raw, no flow control) and
// raises DTR and RTS. On failure releases everything and throws the mapped
// exception (see MakeOpenError).
Device* OpenDevice(const std::string& name);

// Writes all bytes, waiting for the device to take them. Returns true when
// everything was written; false on a write error or once Interrupt has been
// called. Called only from the writer thread; never spins.
bool WriteAll(Device& device, const char* data, std::size_t size);

// Makes a WriteAll in progress, and every later one, return at once. Any thread.
void Interrupt(Device& device);

// Discards what the driver holds for output (aborting a write in flight)
// and for input.
void Purge(Device& device);

// Closes the device and frees it. The writer has ended before this is called.
void CloseDevice(Device* device);

// The failure of an opening as the caller sees it, from the OS error number
// (errno or GetLastError()); the OS text is kept where one is given.
std::exception_ptr MakeOpenError(int os_error, const std::string& device_name);

}  // namespace quorvel::link::detail
