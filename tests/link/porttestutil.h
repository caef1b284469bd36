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

// Another process that opens `path` and holds it with flock(LOCK_EX) for as
// long as this object lives.
class FlockHolder final {
public:
  explicit FlockHolder(const std::string& path);
  ~FlockHolder();
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;
  // Whether the child has the lock.
  bool Holds() const { return holds_; }

private:
  int pid_ = -1;
  int release_fd_ = -1;
  bool holds_ = false;
};

}  // namespace quorvel::link::testing
