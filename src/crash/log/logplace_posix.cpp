// The log's place on POSIX: the folder's write permission for this
// process's effective ids (and a read-only file system), and the XDG state
// folder.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "crash/log/fileio.h"
#include "crash/log/logplace.h"

namespace quorvel::crash::platform {
namespace {

bool MakeFolder(const std::string& path) {
  // Every missing folder on the way, the last one for this user alone.
  const std::string whole = path + "/";
  for (std::size_t at = whole.find('/', 1); at != std::string::npos; at = whole.find('/', at + 1)) {
    const std::string part = whole.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool FolderWritable(const std::string& path) {
  const std::size_t start = NameStart(path);
  const std::string folder = start == 0 ? "." : start == 1 ? "/" : path.substr(0, start - 1);
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string UserLogFolder(bool make) {
  std::string base;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
      const passwd* user = ::getpwuid(::geteuid());
      home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return {};
    base = std::string(home) + "/.local/state";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/quorvel";
  if (make && !MakeFolder(folder)) return {};
  return folder + "/";
}

std::string LastFailure() { return std::strerror(errno); }

}  // namespace quorvel::crash::platform
