#pragma once
// Small helpers of the port tests: what an operation raised, in words, and
// waiting (bounded) for the writer thread to reach a state.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::link::testing {

// What an operation raised: the class with its bases, the error code, the
// message. `lineage` reads like "EBadId<EOpenComm<EAPDException<Exception".
struct Raised {
  std::string lineage;
  int code = 0;
  std::string message;
};

// Runs `operation`; what it raised, or nullopt when it returned.
std::optional<Raised> RaisedBy(const std::function<void()>& operation);

// The same as one line, for reporting from a child process.
std::string Describe(const std::optional<Raised>& raised);

// Polls `condition` until it holds or `limit` has passed; whether it held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// CPU time the whole process has used so far.
std::chrono::microseconds ProcessCpuTime();

// Open file descriptors of this process.
int OpenFdCount();

// Another process that opens `path` and holds it in one way for as long as
// this object lives. It is a fork without exec, so it also has every other
// descriptor of this process.
class HolderProcess final {
public:
  enum class How {
    kOpen,            // a plain open(), no lock of any kind
    kFlock,           // open() and flock(LOCK_EX)
    kFlockExclusive,  // open(), flock(LOCK_EX) and TIOCEXCL
  };
  HolderProcess(const std::string& path, How how);
  ~HolderProcess();
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;
  // Whether the child holds the device as asked.
  bool Holds() const { return holds_; }
  int Pid() const { return pid_; }

private:
  int pid_ = -1;
  int release_fd_ = -1;
  bool holds_ = false;
};

// The whole content of the file at `path` ("" when it cannot be read).
std::string ReadFile(const std::string& path);

// A UUCP lock file's text for `pid`: ten columns, right-aligned, and a
// newline, as Linux serial programs write it.
std::string LockText(long pid);

// A process id that no process has: a child of ours, already reaped.
int GonePid();

// A folder of its own under /tmp for as long as this object lives.
class TempDir final {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Writes `text` to the file at `relative` (folders made as needed).
  void Write(const std::string& relative, const std::string& text) const;
  // A symbolic link at `relative` (folders made as needed) to `target`.
  void Link(const std::string& relative, const std::string& target) const;

private:
  std::string path_;
};

}  // namespace quorvel::link::testing
