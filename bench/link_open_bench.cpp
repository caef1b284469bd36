// What an opening of the port costs on Linux, and what its checks for other
// holders add to it: the whole opening and closing of a pseudo-terminal,
// the same with only the steps it had before (open, flock, TIOCEXCL, line
// settings), and the added steps each on their own: the UUCP lock file
// taken and released, the sysfs look-up, and the /proc scan for another
// process that has the device open (its cost grows with the processes and
// descriptors this user may see; the counters say how many there were).

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "link/apdcomport.h"
#include "link/devicefacts.h"
#include "link/posixsystem.h"
#include "link/uucplock.h"
#include "support/ptypair.h"

namespace {

using quorvel::link::TApdComPort;

// A lock folder of the benchmark's own, never /var/lock.
class BenchLockDir {
public:
  BenchLockDir() {
    char dir[] = "/tmp/quorvel-bench-lock-XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    path_ = dir;
    quorvel::link::PosixPaths paths = quorvel::link::CurrentPosixPaths();
    paths.lock_dir = path_;
    quorvel::link::SetPosixPathsForTesting(paths);
  }
  ~BenchLockDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

struct Fixture {
  BenchLockDir lock_dir;
  quorvel::test::PtyPair pty;
  dev_t rdev = 0;
  Fixture() {
    quorvel::link::SetDeviceNameForTesting([this](std::uint16_t) { return pty.SlavePath(); });
    struct stat st {};
    if (::stat(pty.SlavePath().c_str(), &st) != 0) std::abort();
    rdev = st.st_rdev;
  }
};

Fixture& F() {
  static Fixture fixture;
  return fixture;
}

void CountProcesses(benchmark::State& state) {
  int processes = 0;
  int descriptors = 0;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* e = ::readdir(proc)) {
      if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
      ++processes;
      if (DIR* fds = ::opendir(("/proc/" + std::string(e->d_name) + "/fd").c_str())) {
        while (const dirent* f = ::readdir(fds)) descriptors += f->d_name[0] != '.';
        ::closedir(fds);
      }
    }
    ::closedir(proc);
  }
  state.counters["processes"] = processes;
  state.counters["descriptors"] = descriptors;
}

// The component's whole opening and closing.
void BM_OpenAndClose(benchmark::State& state) {
  F();
  for (auto _ : state) {
    TApdComPort port;
    port.SetOpen(true);
  }
  CountProcesses(state);
}
BENCHMARK(BM_OpenAndClose)->Unit(benchmark::kMicrosecond);

// Only the steps an opening had before the checks for other holders.
void BM_OpenAndCloseWithoutHolderChecks(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    const int fd = ::open(f.pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ::flock(fd, LOCK_EX | LOCK_NB);
    ::ioctl(fd, TIOCEXCL);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B1200);
    ::cfsetospeed(&tio, B1200);
    ::tcsetattr(fd, TCSANOW, &tio);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      state.SkipWithError("pipe2 failed");
      ::close(fd);
      break;
    }
    ::tcflush(fd, TCIOFLUSH);
    ::ioctl(fd, TIOCNXCL);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::close(fd);
  }
}
BENCHMARK(BM_OpenAndCloseWithoutHolderChecks)->Unit(benchmark::kMicrosecond);

void BM_UucpLockTakeAndRelease(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    quorvel::link::UucpLock lock(f.lock_dir.Path(), quorvel::link::UucpLock::NameFor(f.pty.SlavePath()));
    benchmark::DoNotOptimize(lock.Take());
  }
}
BENCHMARK(BM_UucpLockTakeAndRelease)->Unit(benchmark::kMicrosecond);

void BM_SysfsLookUp(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::link::UartAbsent("/sys", f.rdev));
}
BENCHMARK(BM_SysfsLookUp)->Unit(benchmark::kMicrosecond);

void BM_ProcScan(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::link::OtherProcessHolding("/proc", f.rdev));
  CountProcesses(state);
}
BENCHMARK(BM_ProcScan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
