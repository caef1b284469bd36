#pragma once
// The modules of the process as the fatal path sees them: each loaded file
// with its address range, its load bias (what turns an address into the
// module's own address, which addr2line takes) and its build id. Read
// without allocating, so that a signal handler or an exception filter of a
// damaged process can use it: POSIX reads /proc/self/maps with read(2) and
// the ELF headers and build-id notes from memory the map shows readable;
// Windows lists the modules with EnumProcessModules and reads their PE
// headers (modulemap_posix.cpp, modulemap_win.cpp).
//
// The fatal entry names each frame by module and offset, and lists the
// modules with their build ids, so that scripts/symbolize-crash.py can find
// the matching binaries and turn the frames into function and file:line
// afterwards; nothing is symbolised in the failing process.

#include <cstddef>
#include <cstdint>

#include "crash/core/fixedtext.h"
#include "crash/core/stackcapture.h"

namespace quorvel::crash {

struct MappedModule final {
  std::uintptr_t start = 0;  // lowest mapped address
  std::uintptr_t end = 0;    // one past the highest
  std::uintptr_t bias = 0;   // address - bias = the module's own address
  const char* path = nullptr;  // UTF-8, in the scratch buffer given to Read
  std::size_t path_size = 0;
  // ELF: the GNU build id. PE: the CodeView record's signature (a GUID, in
  // the order `objdump -p` and symbol stores print it), which the link's
  // --build-id writes; without one the link time stamp and image size.
  unsigned char build_id[32] = {};
  std::size_t build_id_size = 0;
};

class ModuleMap final {
public:
  static constexpr std::size_t kMaxModules = 512;

  // Reads the process's modules now; the paths are kept in `scratch`.
  // Returns how many were found (none when the system will not say).
  std::size_t Read(char* scratch, std::size_t scratch_size) noexcept;

  std::size_t Count() const noexcept { return count_; }
  const MappedModule& operator[](std::size_t i) const noexcept { return modules_[i]; }
  // The index of the module that holds `address`, or Count().
  std::size_t Find(std::uintptr_t address) const noexcept;

private:
  MappedModule modules_[kMaxModules];
  std::size_t count_ = 0;
};

#if defined(_WIN32)
// The build id of the PE image mapped at `base` into `out` (16 bytes with
// a CodeView record, else 8); its size. Allocation-free.
std::size_t ImageBuildId(std::uintptr_t base, unsigned char (&out)[32]) noexcept;
#endif

// The fatal entry's stack and module lines:
//   "  0x00007f0000001234  [3]+0x1234"  per frame ("  0x...  ?" outside any)
//   "Modules (index, load address, build id, path):"
//   "  [3] 0x00007f0000000000 build id 1a2b... /usr/lib/x86_64-linux-gnu/libc.so.6"
void AppendFramesAndModules(FixedText& text, const RawStack& stack, const ModuleMap& modules) noexcept;

}  // namespace quorvel::crash
