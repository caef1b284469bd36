/*
 * Turns the port layer away from real devices by replacing its device-name function and lock
 * folder, and removes that folder at normal exit.
 */
#include "support/realports.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "link/apdcomport.h"
#include "link/posixsystem.h"

namespace quorvel::test {
namespace {

std::string g_lock_dir;

void RemoveLockDir() {
  if (g_lock_dir.empty()) return;
  // rmdir takes only an empty folder, so the files go first.
  if (DIR* dir = ::opendir(g_lock_dir.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      ::unlink((g_lock_dir + "/" + entry->d_name).c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(g_lock_dir.c_str());
}

}  // namespace

std::string RefusedPortName(std::uint16_t com_number) {
  return "/nonexistent-quorvel-test/refused-COM" + std::to_string(com_number);
}

void RefuseRealPorts() { link::SetDeviceNameForTesting(&RefusedPortName); }

void InstallPortGuards() {
  RefuseRealPorts();
  char dir[] = "/tmp/quorvel-test-lock-XXXXXX";
  if (::mkdtemp(dir) == nullptr) {
    std::perror("InstallPortGuards: mkdtemp");
    std::abort();
  }
  g_lock_dir = dir;
  // Starts from the current paths so that only the lock folder changes.
  link::PosixPaths paths = link::CurrentPosixPaths();
  paths.lock_dir = g_lock_dir;
  link::SetPosixPathsForTesting(paths);
  // Registered after g_lock_dir was constructed, so the handler runs before that string is
  // destroyed.
  std::atexit(&RemoveLockDir);
}

const std::string& TestLockDir() { return g_lock_dir; }

}  // namespace quorvel::test
