#include "forms/editlimit.h"

#include <algorithm>

namespace quorvel::forms {

int NativeEditLimit(int max_length, int length, int no_limit) {
  if (max_length <= 0) return no_limit;
  return std::max(max_length, length);
}

}  // namespace quorvel::forms
