#pragma once
// A FUSE file system of the test's own holding one file, served from a
// thread of this process, that counts the attribute requests one thread
// makes of it. A look that asks the server nothing cannot be held up by one
// that hangs (a hung sshfs or gvfs); counting instead of hanging keeps every
// other process on the machine that looks at the file (another scan of
// /proc) from waiting for this one. Its attributes are valid for no time, so
// every look that may ask, asks. Mounted in the caller's mount namespace, so
// the caller is a child process that has made one of its own (see
// RunInOwnMountNamespace). Root only.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace quorvel::link::testing {

class CountingFuse final {
public:
  explicit CountingFuse(std::string mountpoint);
  // Unmounts; requests still waiting for an answer fail.
  ~CountingFuse();
  CountingFuse(const CountingFuse&) = delete;
  CountingFuse& operator=(const CountingFuse&) = delete;

  bool Mounted() const { return fd_ >= 0; }
  std::string FilePath() const { return mountpoint_ + "/file"; }
  // From now on attribute requests of the thread `tid` are counted.
  void CountAttributeRequestsOf(pid_t tid) { counted_tid_ = tid; }
  int AttributeRequests() const { return requests_; }

private:
  void Serve();

  std::string mountpoint_;
  int fd_ = -1;
  std::atomic<pid_t> counted_tid_{0};
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread server_;
};

// Runs `body` in a child process in a mount namespace of its own and returns
// the text it returned; nullopt where no namespace can be made (not root).
// A child that has not answered within `limit` is killed and "timed out"
// returned: the limit bounds a failure, nothing waits for it otherwise.
std::optional<std::string> RunInOwnMountNamespace(const std::function<std::string()>& body, int limit_seconds);

}  // namespace quorvel::link::testing
