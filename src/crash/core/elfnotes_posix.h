#pragma once
// The GNU build id among the notes of one loaded PT_NOTE segment. Plain
// reading of memory the caller vouches for: no allocation, no library call
// beyond memcpy, so the fatal-signal path uses it as the report path does.

#include <cstddef>

namespace quorvel::crash {

// Looks through the notes in [notes, notes + size) for the GNU build id and
// copies it to `out` when it fits `capacity`. Returns its length in bytes,
// or 0 when there is none (or it does not fit). Reads nothing past size.
std::size_t GnuBuildIdInNotes(const void* notes, std::size_t size, unsigned char* out,
                              std::size_t capacity) noexcept;

}  // namespace quorvel::crash
