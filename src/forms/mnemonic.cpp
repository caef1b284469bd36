/*
 * Finds a caption's mnemonic and tests a key press against it; both sides go through Upper, so
 * case does not matter.
 */
#include "forms/mnemonic.h"

#include <cctype>

namespace quorvel::forms {
namespace {

// The cast matters: toupper is undefined for negative char values other than EOF.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

char MnemonicOf(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      // Skips the second '&' of a pair, so "A&&B&C" yields 'C', not 'B'.
      ++i;
      continue;
    }
    return Upper(caption[i + 1]);
  }
  return '\0';
}

bool MnemonicMatches(const TMnemonicKey& key, char mnemonic, bool bare_mnemonics,
                     bool edit_box_focused) {
  if (mnemonic == '\0' || key.ctrl_or_meta) return false;
  if (!IsLetterOrDigit(key.letter) || Upper(key.letter) != mnemonic) return false;
  if (key.alt) return true;
  return bare_mnemonics && !edit_box_focused;
}

}  // namespace quorvel::forms
