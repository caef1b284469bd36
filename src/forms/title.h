#pragma once
// The application's title from the executable's path: the file name without
// its folder, cut at its first dot, first character kept as it is (a whole
// UTF-8 character) and the rest in lower case: "/opt/x/TOOL.V2" gives
// "Tool". A free function, so the crash reporter can take the title before
// any application object exists.
//
// Port: LowerCase, the port's case mapping (UTF-8 in and out), which needs
// no application object either.

#include <string>
#include <string_view>

namespace quorvel::forms {

std::string TitleFromExecutable(std::string_view path);

// Port: every letter of utf8 in lower case.
std::string LowerCase(std::string_view utf8);

}  // namespace quorvel::forms
