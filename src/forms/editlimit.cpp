/*
 * Integer arithmetic for the length limit, with no toolkit call and no state.
 */
#include "forms/editlimit.h"

#include <algorithm>

namespace quorvel::forms {

int NativeEditLimit(int max_length, int length, int no_limit) {
  if (max_length <= 0) return no_limit;
  return std::max(max_length, length);
}

int InsertionThatFits(int max_length, int length, int selected, int inserting) {
  if (max_length <= 0 || inserting <= 0) return std::max(inserting, 0);
  // With max_length 10, length 8 and selected 3, room is 5. Text already over the limit can make
  // room negative, which the clamp turns into 0.
  const int room = max_length - (length - selected);
  return std::clamp(room, 0, inserting);
}

}  // namespace quorvel::forms
