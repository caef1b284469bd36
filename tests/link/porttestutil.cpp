/*
 * Supplies the port tests with exception capture, bounded waiting, process measurements, a rival
 * holder of a device and temporary files. RaisedBy turns an exception into a plain record and
 * Describe flattens that into one string, which tests compare or pass out of a child process.
 * HolderProcess steers its forked child through two pipes, one reporting whether the hold
 * succeeded and one whose closing ends the child.
 */
#include "porttestutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "link/apdexception.h"
#include "sys/exception.h"

namespace quorvel::link::testing {

std::optional<Raised> RaisedBy(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const sys::Exception& e) {
    Raised r;
    r.lineage = e.ClassName();
    // Bases are appended from most to least derived, and a class equal to the object's own name is
    // skipped so it is not listed twice.
    if (dynamic_cast<const EOpenComm*>(&e) && r.lineage != "EOpenComm") r.lineage += "<EOpenComm";
    if (dynamic_cast<const ESerialIO*>(&e) && r.lineage != "ESerialIO") r.lineage += "<ESerialIO";
    if (dynamic_cast<const EAPDException*>(&e) && r.lineage != "EAPDException") {
      r.lineage += "<EAPDException";
    }
    r.lineage += "<Exception";
    // Exceptions of neither kind keep code 0, as an out-of-memory error does.
    if (auto* apd = dynamic_cast<const EAPDException*>(&e)) r.code = apd->ErrorCode();
    if (auto* io = dynamic_cast<const sys::EInOutError*>(&e)) r.code = io->ErrorCode();
    r.message = e.Message();
    return r;
  } catch (const std::exception& e) {
    return Raised{"std::exception", 0, e.what()};
  }
  return std::nullopt;
}

std::string Describe(const std::optional<Raised>& raised) {
  if (!raised) return "nothing raised";
  return raised->lineage + " " + std::to_string(raised->code) + " \"" + raised->message + "\"";
}

// The condition is tested before the deadline, so it runs at least once even with a zero limit,
// and success during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::chrono::microseconds ProcessCpuTime() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  // Nanoseconds are truncated: 2 s and 1999 ns give 2000001 microseconds.
  return std::chrono::seconds(ts.tv_sec) +
         std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(ts.tv_nsec));
}

int OpenFdCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    --count;  // the directory's own descriptor
  }
  return count;
}

// Returns only after the child has answered or ended. If a pipe cannot be made, the members keep
// their defaults and the destructor has nothing to do.
HolderProcess::HolderProcess(const std::string& path, How how) {
  int ready[2];
  int release[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(release) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls here: the parent may have threads.
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    bool ok = fd >= 0;
    // LOCK_NB makes a lock held elsewhere an immediate 'n' instead of a hang in the constructor.
    if (ok && how != How::kOpen) ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ok && how == How::kFlockExclusive) ok = ::ioctl(fd, TIOCEXCL) == 0;
    const char said = ok ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = ::write(ready[1], &said, 1);
    char byte;
    // End of file arrives only once no write end is open, which is why the child closed its own
    // copy first.
    n = ::read(release[0], &byte, 1);  // returns when the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_fd_ = release[1];
  pid_ = child;
  // Stays 'n' if fork fails or the child dies unheard, since read then returns 0 without storing
  // anything.
  char ok = 'n';
  if (child > 0) {
    while (::read(ready[0], &ok, 1) < 0 && errno == EINTR) {
    }
  }
  ::close(ready[0]);
  holds_ = ok == 'y';
}

HolderProcess::~HolderProcess() {
  // Must come before waitpid: the child sits in read until this end closes, so the reverse order
  // would wait forever.
  if (release_fd_ >= 0) ::close(release_fd_);
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

TempDir::TempDir() {
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/quorvel-link-test-XXXXXX";
  if (::mkdtemp(dir) != nullptr) path_ = dir;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& relative, const std::string& text) const {
  const std::filesystem::path file = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream closes at the end of the statement, so the text is in the file on return.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void TempDir::Link(const std::string& relative, const std::string& target) const {
  const std::filesystem::path link = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(link.parent_path());
  // The target need not exist, which lets tests make dangling links.
  std::filesystem::create_symlink(target, link);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string LockText(long pid) {
  char text[16];
  // Process 1234 becomes six blanks, the number and a newline.
  std::snprintf(text, sizeof text, "%10ld\n", pid);
  return text;
}

int GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Reaping comes first because an unreaped child still occupies its process id.
  return child;
}

}  // namespace quorvel::link::testing
