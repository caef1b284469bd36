/*
 * Looks up nobody as root, then has a forked child drop to that user before it runs the body.
 */
#include "asnobody.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "childprocess.h"

namespace quorvel::link::testing {

std::optional<std::string> RunAsNobody(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  return RunInChild([&] {
    // Groups and gid go first: once setuid has given up root, neither could be changed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::geteuid() != uid) {
      return std::string("could not become nobody");
    }
    return body();
  });
}

}  // namespace quorvel::link::testing
