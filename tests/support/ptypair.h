#pragma once
// PtyPair: a pseudo-terminal that stands in for a serial port in tests. The
// code under test opens SlavePath() as its device; the test reads what it
// sent from the master side, or writes to it as the far end of the line.
//
// The line is handed over as the driver makes it (cooked: icanon, echo,
// opost with onlcr, ixon), as a serial port is before a program sets it up;
// making it raw is the job of the code under test, and a test that forgets
// to check that sees translated bytes. The master is non-blocking: the read
// helpers wait with poll and never hang past their timeout. The pair also holds the slave open
// itself, so the master keeps reading (rather than failing with EIO) between
// the moments the code under test has the device open. Both descriptors are
// close-on-exec, so a program the test starts inherits neither.
//
// Not for /dev/ttyS*: those are real ports (on these machines, the console).

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::test {

class PtyPair final {
public:
  // Opens the pair; a failure aborts the test program with a message, since
  // no test that needs a pseudo-terminal can go on without one.
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Master side; -1 after CloseMaster().
  int MasterFd() const { return master_fd_; }
  // The slave's path (/dev/pts/N), for the code under test to open.
  const std::string& SlavePath() const { return slave_path_; }
  // The pair's own descriptor of the slave (for tcgetattr and the like); -1
  // after CloseSlave().
  int SlaveFd() const { return slave_fd_; }

  // Reads until `count` bytes have arrived or `timeout` has passed; returns
  // what arrived (possibly fewer bytes, possibly none).
  std::string Read(std::size_t count, std::chrono::milliseconds timeout);
  // Reads until the byte `last` has arrived (returned with it) or `timeout`
  // has passed.
  std::string ReadThrough(char last, std::chrono::milliseconds timeout);
  // Reads whatever arrives until nothing more has come for `quiet`.
  std::string ReadUntilQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
  // Bytes waiting on the master side now (FIONREAD), without reading them.
  std::size_t Pending() const;

  // Sends bytes from the far end of the line into the device's input, waiting
  // up to `timeout` while its input is full; returns how many went in.
  std::size_t Write(std::string_view bytes,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

  // The device vanishes: writes to the slave fail with EIO from now on.
  void CloseMaster();
  // Drops the pair's own hold on the slave.
  void CloseSlave();

private:
  int master_fd_ = -1;
  int slave_fd_ = -1;
  std::string slave_path_;
};

}  // namespace quorvel::test
