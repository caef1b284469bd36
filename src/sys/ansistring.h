#pragma once
// The 8-bit byte string of a command frame: one byte per character, no
// encoding, no terminator of its own. std::string holds bytes exactly.

#include <string>

namespace quorvel::sys {

using AnsiString = std::string;

}  // namespace quorvel::sys
