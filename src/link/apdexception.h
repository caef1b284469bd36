#pragma once
// The serial port component's exceptions. Each carries a numeric error code
// beside its message; the classes and words are what the technician sees in
// the crash report.

#include <string>

#include "sys/exception.h"

namespace quorvel::link {

class EAPDException : public sys::Exception {
public:
  EAPDException(int error_code, std::string message)
      : sys::Exception(std::move(message)), error_code_(error_code) {}
  bool HasErrorCode() const noexcept override { return true; }
  int ErrorCode() const noexcept override { return error_code_; }
  const char* ClassName() const noexcept override { return "EAPDException"; }

private:
  int error_code_ = 0;
};

// Failures of opening a port.
class EOpenComm : public EAPDException {
public:
  using EAPDException::EAPDException;
  const char* ClassName() const noexcept override { return "EOpenComm"; }
};

class EBadId final : public EOpenComm {
public:
  static constexpr int kCode = -2001;
  EBadId() : EOpenComm(kCode, "ie_BadId - Specified comport doesn't exist") {}
  const char* ClassName() const noexcept override { return "EBadId"; }
};

class EAlreadyOpen final : public EOpenComm {
public:
  static constexpr int kCode = -2008;
  EAlreadyOpen() : EOpenComm(kCode, "ie_Open - device already open") {}
  // With a second line that says what holds the port.
  explicit EAlreadyOpen(const std::string& detail)
      : EOpenComm(kCode, "ie_Open - device already open\n" + detail) {}
  const char* ClassName() const noexcept override { return "EAlreadyOpen"; }
};

// Failures of handing bytes to an open port.
class ESerialIO : public EAPDException {
public:
  using EAPDException::EAPDException;
  const char* ClassName() const noexcept override { return "ESerialIO"; }
};

class EOutputBufferTooSmall final : public ESerialIO {
public:
  static constexpr int kCode = -3006;
  EOutputBufferTooSmall() : ESerialIO(kCode, "Output buffer too small for block") {}
  const char* ClassName() const noexcept override { return "EOutputBufferTooSmall"; }
};

}  // namespace quorvel::link
