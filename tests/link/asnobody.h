#pragma once
// Runs a piece of a test in a child process that has given up root for the
// user nobody, for the cases that root would pass through (permissions,
// TIOCEXCL). The child reports back a text; the parent makes the checks.

#include <functional>
#include <optional>
#include <string>

namespace quorvel::link::testing {

// The text `body` returned in the child, or nullopt where the test cannot
// run as nobody (not root, or no such user). The caller skips then.
std::optional<std::string> RunAsNobody(const std::function<std::string()>& body);

}  // namespace quorvel::link::testing
