#pragma once
// The run-time library's exception classes: every failure the program raises
// is an Exception (or a descendant) carrying a message, and some a numeric
// error code. The crash reporter shows ClassName(), Message() and the code
// where HasErrorCode(); EAbort is the silent one it never reports.

#include <exception>
#include <string>

namespace quorvel::sys {

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  // The class's name as the report shows it ("EBadId", "EInOutError", ...).
  virtual const char* ClassName() const noexcept { return "Exception"; }
  // Classes with a numeric error code (the serial port's exceptions,
  // EInOutError) override both; the rest carry none (ErrorCode() 0).
  virtual bool HasErrorCode() const noexcept { return false; }
  virtual int ErrorCode() const noexcept { return 0; }

private:
  std::string message_;
};

// Ends a handler without a word: never reported, never logged.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
  const char* ClassName() const noexcept override { return "EAbort"; }
};

class EOutOfMemory : public Exception {
public:
  EOutOfMemory() : Exception("Out of memory") {}
  const char* ClassName() const noexcept override { return "EOutOfMemory"; }
};

// A failure of the operating system, with its error number as ErrorCode().
class EInOutError : public Exception {
public:
  EInOutError(int error_code, std::string message)
      : Exception(std::move(message)), error_code_(error_code) {}
  bool HasErrorCode() const noexcept override { return true; }
  int ErrorCode() const noexcept override { return error_code_; }
  const char* ClassName() const noexcept override { return "EInOutError"; }

private:
  int error_code_ = 0;
};

}  // namespace quorvel::sys
