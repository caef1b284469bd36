#pragma once
// Runs a piece of a test in a forked child process (to become another
// user, to enter a namespace of its own) and hands back the text the child
// returned; the parent makes the checks.

#include <functional>
#include <optional>
#include <string>

namespace quorvel::link::testing {

// The text `body` returned in the child; nullopt when no child could be
// made. With `limit_seconds` > 0, a child that has not finished by then is
// killed and "timed out" returned: the limit bounds a failure, nothing waits
// for it otherwise.
std::optional<std::string> RunInChild(const std::function<std::string()>& body, int limit_seconds = 0);

}  // namespace quorvel::link::testing
