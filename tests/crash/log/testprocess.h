#pragma once
// What the crash-log tests need of the system to run on Linux and on
// Windows alike: this test program started again as a child with a role
// (see crashlog_test.cpp's main), symbolic links, and whether Wine runs us.
// testprocess_posix.cpp and testprocess_win.cpp.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::crash::test {

// This program again, with `arguments` after its path.
class ChildProcess final {
public:
  explicit ChildProcess(const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const;
  // Waits for the end; the exit code, or -1 when it did not exit normally
  // (killed).
  int Wait();
  // Kills it at once (SIGKILL, TerminateProcess).
  void Kill();

private:
  struct Native;
  std::unique_ptr<Native> native_;
};

// false where the system refuses (no privilege on Windows).
bool Symlink(const std::filesystem::path& target, const std::filesystem::path& link);
bool UnderWine();

}  // namespace quorvel::crash::test
