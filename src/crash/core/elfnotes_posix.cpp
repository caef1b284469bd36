/*
 * Steps from note to note, each a header, a name and a descriptor, until the first GNU build id, a
 * note that overruns the segment, or too few bytes for another header.
 */
#include "crash/core/elfnotes_posix.h"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace quorvel::crash {

std::size_t GnuBuildIdInNotes(const void* notes, std::size_t size, unsigned char* out,
                              std::size_t capacity) noexcept {
  const auto* note = static_cast<const unsigned char*>(notes);
  std::size_t left = size;
  while (left >= sizeof(ElfW(Nhdr))) {
    ElfW(Nhdr) header;
    std::memcpy(&header, note, sizeof header);
    // Name and descriptor are each padded to four bytes.
    const std::size_t name_size = (header.n_namesz + 3u) & ~std::size_t{3};
    const std::size_t desc_size = (header.n_descsz + 3u) & ~std::size_t{3};
    // A 12-byte header, a name of 4 and a descriptor of 20 make 36.
    const std::size_t total = sizeof header + name_size + desc_size;
    if (total > left) return 0;
    const unsigned char* name = note + sizeof header;
    // The size 4 counts the terminating null, which memcmp compares too.
    if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
      if (header.n_descsz > capacity) return 0;
      std::memcpy(out, name + name_size, header.n_descsz);
      return header.n_descsz;
    }
    note += total;
    left -= total;
  }
  return 0;
}

}  // namespace quorvel::crash
