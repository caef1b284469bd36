#include "forms/accessiblename.h"

namespace quorvel::forms {

std::string NameFromLabelCaption(std::string_view caption) {
  std::string name;
  name.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    char c = caption[i];
    if (c == '&') {
      if (i + 1 == caption.size()) break;  // a mark with no letter after it
      c = caption[++i];                    // the letter marked, or the second '&' of "&&"
    }
    name.push_back(c);
  }
  while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
  const std::size_t first = name.find_first_not_of(' ');
  return first == std::string::npos ? std::string{} : name.substr(first);
}

bool AnnouncedCaption(std::string_view caption) {
  return caption.find_first_not_of(' ') != std::string_view::npos;
}

}  // namespace quorvel::forms
