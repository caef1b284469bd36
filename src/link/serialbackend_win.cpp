// The Win32 side of the serial port: COM n is the device "\\.\COMn", opened
// exclusively for overlapped I/O so that the writer thread's WriteFile can be
// abandoned when the port closes. The line is set up through a DCB; failures
// of the opening are mapped from GetLastError() to the component's
// exceptions, keeping the system's own text for the rest.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "link/apdexception.h"
#include "link/serialbackend.h"
#include "sys/exception.h"
#include "sys/textconversion.h"

namespace quorvel::link::detail {

struct Device {
  HANDLE handle = INVALID_HANDLE_VALUE;
  // Manual-reset: once set by Interrupt it stays set, so a WriteAll that
  // starts after Interrupt returns at once.
  HANDLE interrupt = nullptr;
  // Completion event of the one overlapped write in flight.
  HANDLE written = nullptr;
};

namespace {

constexpr DWORD kQueueSize = 4096;
constexpr DWORD kBaud = 1200;
// Returned by EscapeCommFunction on a device without modem control lines
// (Wine answers it on a pseudo-terminal); the line then simply has none.
constexpr DWORD kNoModemLines = ERROR_NOT_SUPPORTED;

void FreeDevice(Device* device) noexcept {
  if (device->handle != INVALID_HANDLE_VALUE) CloseHandle(device->handle);
  if (device->interrupt != nullptr) CloseHandle(device->interrupt);
  if (device->written != nullptr) CloseHandle(device->written);
  delete device;
}

// Releases the half-opened device and raises the mapped failure of `error`.
[[noreturn]] void FailOpening(Device* device, DWORD error, const std::string& name) {
  FreeDevice(device);
  std::rethrow_exception(MakeOpenError(static_cast<int>(error), name));
}

// The system's text for an error number, as UTF-8, without the trailing
// full stop and line break; empty when the system has none.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide;
  if (length != 0 && text != nullptr) wide.assign(text, length);
  LocalFree(text);
  while (!wide.empty() && (wide.back() <= L' ' || wide.back() == L'.')) wide.pop_back();
  return sys::Utf8FromWide(wide);
}

// Raises a modem control line; a device that has none is accepted.
bool RaiseLine(HANDLE handle, DWORD function, DWORD& error) {
  if (EscapeCommFunction(handle, function)) return true;
  error = GetLastError();
  return error == kNoModemLines;
}

}  // namespace

std::string PlatformDeviceName(std::uint16_t com_number) {
  return "\\\\.\\COM" + std::to_string(com_number);
}

Device* OpenDevice(const std::string& name) {
  auto* device = new (std::nothrow) Device;
  if (device == nullptr) std::rethrow_exception(MakeOpenError(ERROR_NOT_ENOUGH_MEMORY, name));
  device->handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (device->handle == INVALID_HANDLE_VALUE) FailOpening(device, GetLastError(), name);

  device->interrupt = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (device->interrupt == nullptr) FailOpening(device, GetLastError(), name);
  device->written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (device->written == nullptr) FailOpening(device, GetLastError(), name);

  if (!SetupComm(device->handle, kQueueSize, kQueueSize)) FailOpening(device, GetLastError(), name);

  // Start from the driver's own DCB so that the fields this tool has no
  // opinion on (XON/XOFF characters and limits) stay valid for it.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(device->handle, &dcb)) FailOpening(device, GetLastError(), name);
  dcb.BaudRate = kBaud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(device->handle, &dcb)) FailOpening(device, GetLastError(), name);

  // Writes wait as long as the line needs; reads (never made) would return
  // at once. Set explicitly: the driver keeps whatever the last program left.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  if (!SetCommTimeouts(device->handle, &timeouts)) FailOpening(device, GetLastError(), name);

  DWORD error = ERROR_SUCCESS;
  if (!RaiseLine(device->handle, SETDTR, error) || !RaiseLine(device->handle, SETRTS, error)) {
    FailOpening(device, error, name);
  }
  return device;
}

bool WriteAll(Device& device, const char* data, std::size_t size) {
  while (size > 0) {
    if (WaitForSingleObject(device.interrupt, 0) == WAIT_OBJECT_0) return false;

    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    OVERLAPPED overlapped{};
    overlapped.hEvent = device.written;
    ResetEvent(device.written);
    DWORD done = 0;
    if (!WriteFile(device.handle, data, chunk, nullptr, &overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING) return false;
      const HANDLE waits[] = {device.written, device.interrupt};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        // Interrupted (or the wait itself failed): abandon the write, and
        // wait for the system to let go of `overlapped` and `data`.
        CancelIoEx(device.handle, &overlapped);
        GetOverlappedResult(device.handle, &overlapped, &done, TRUE);
        return false;
      }
    }
    if (!GetOverlappedResult(device.handle, &overlapped, &done, FALSE) || done == 0) return false;
    data += done;
    size -= done;
  }
  return true;
}

void Interrupt(Device& device) { SetEvent(device.interrupt); }

void Purge(Device& device) {
  PurgeComm(device.handle, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
}

void CloseDevice(Device* device) {
  if (device != nullptr) FreeDevice(device);
}

std::exception_ptr MakeOpenError(int os_error, const std::string& device_name) {
  static_cast<void>(device_name);  // the messages name no device
  switch (os_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return std::make_exception_ptr(EBadId());
    case ERROR_ACCESS_DENIED:
      return std::make_exception_ptr(EAlreadyOpen());
    case ERROR_NOT_ENOUGH_MEMORY:
      return std::make_exception_ptr(sys::EOutOfMemory());
    default:
      break;
  }
  constexpr int kFirstSystemError = 2;
  constexpr int kLastSystemError = 162;
  if (os_error < kFirstSystemError || os_error > kLastSystemError) {
    return std::make_exception_ptr(EAPDException(0, "Apro exception"));
  }
  std::string text = SystemMessage(static_cast<DWORD>(os_error));
  if (text.empty()) text = "I/O error " + std::to_string(os_error);
  return std::make_exception_ptr(sys::EInOutError(os_error, std::move(text)));
}

}  // namespace quorvel::link::detail
