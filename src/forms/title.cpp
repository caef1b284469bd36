#include "forms/title.h"

#include <algorithm>
#include <filesystem>

namespace quorvel::forms {
namespace {

// The length of the UTF-8 sequence that starts with lead (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  return 1;
}

}  // namespace

std::string TitleFromExecutable(std::string_view path) {
  // As UTF-8 on every system: a narrow path on Windows would be taken in the
  // ANSI code page, which turns each byte of a non-ASCII name into a
  // character of its own.
  const std::u8string utf8_name =
      std::filesystem::path(std::u8string(path.begin(), path.end())).filename().u8string();
  const std::string name(utf8_name.begin(), utf8_name.end());
  const std::string stem = name.substr(0, name.find('.'));
  if (stem.empty()) return stem;
  // The first character stays as it is; the rest goes to lower case.
  const std::size_t first = std::min(SequenceLength(static_cast<unsigned char>(stem[0])), stem.size());
  return stem.substr(0, first) + LowerCase(std::string_view(stem).substr(first));
}

}  // namespace quorvel::forms
