#pragma once
// Mnemonic letters: the letter after a single '&' of a caption ("&&" is a
// literal ampersand) presses its control with Alt, and on a form with bare
// mnemonics also without Alt, unless an edit box has the focus. A mnemonic
// acts at once: the control is pressed when the key goes down, with no
// delayed (animated) click in between.

#include <string_view>

namespace quorvel::forms {

// The mnemonic letter of caption in upper case (ASCII), '\0' when it has none.
char MnemonicOf(std::string_view caption);

// The key that went down, as far as the mnemonic rule needs it.
struct TMnemonicKey {
  char letter = '\0';  // the character typed, '\0' for a key without one
  bool alt = false;
  bool ctrl_or_meta = false;  // Ctrl, or the Windows/Meta key
};

// Whether key may press the control whose mnemonic is `mnemonic`.
bool MnemonicMatches(const TMnemonicKey& key, char mnemonic, bool bare_mnemonics,
                     bool edit_box_focused);

}  // namespace quorvel::forms
