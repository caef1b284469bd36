/*
 * Stores the limit before the native refit; -5 becomes 0, no limit.
 */
#include "forms/tedit.h"

#include <algorithm>

namespace quorvel::forms {

void TEdit::SetMaxLength(int max_length) {
  max_length_ = std::max(max_length, 0);
  FitNativeLimit();
}

}  // namespace quorvel::forms
