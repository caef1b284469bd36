// The module map on Linux: /proc/self/maps read with open(2) and read(2),
// each file's ELF header and build-id note read from its first mapping.
#include "crash/core/modulemap.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "crash/core/elfnotes_posix.h"

namespace quorvel::crash {
namespace {

std::uintptr_t ParseHex(std::string_view& text) noexcept {
  std::uintptr_t value = 0;
  while (!text.empty()) {
    const char c = text.front();
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    value = value * 16 + static_cast<std::uintptr_t>(digit);
    text.remove_prefix(1);
  }
  return value;
}

std::string_view NextField(std::string_view& line) noexcept {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const std::size_t end = line.find(' ');
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

// The load bias and build id from the ELF header at `start`, reading only
// within [start, readable_end).
void ReadElf(MappedModule& module, std::uintptr_t readable_end) noexcept {
  const auto inside = [&](std::uintptr_t at, std::size_t size) {
    return at >= module.start && at + size <= readable_end && at + size >= at;
  };
  if (!inside(module.start, sizeof(ElfW(Ehdr)))) return;
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(module.start);
  if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_phentsize != sizeof(ElfW(Phdr))) return;
  const std::uintptr_t phdrs = module.start + header->e_phoff;
  if (!inside(phdrs, header->e_phnum * sizeof(ElfW(Phdr)))) return;
  const auto* program = reinterpret_cast<const ElfW(Phdr)*>(phdrs);
  // The first loaded segment (file offset 0) is what is mapped at start.
  for (int i = 0; i < header->e_phnum; ++i) {
    if (program[i].p_type != PT_LOAD) continue;
    module.bias = module.start - (program[i].p_vaddr & ~static_cast<ElfW(Addr)>(0xfff));
    break;
  }
  for (int i = 0; i < header->e_phnum; ++i) {
    if (program[i].p_type != PT_NOTE) continue;
    const std::uintptr_t notes = module.bias + program[i].p_vaddr;
    if (!inside(notes, program[i].p_memsz)) continue;
    module.build_id_size = GnuBuildIdInNotes(reinterpret_cast<const void*>(notes), program[i].p_memsz,
                                             module.build_id, sizeof module.build_id);
    if (module.build_id_size != 0) return;
  }
}

}  // namespace

std::size_t ModuleMap::Read(char* scratch, std::size_t scratch_size) noexcept {
  count_ = 0;
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t size = 0;
  while (size < scratch_size) {
    const ssize_t n = ::read(fd, scratch + size, scratch_size - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);

  std::string_view maps(scratch, size);
  // "start-end perms offset dev inode path", one mapping a line, in
  // address order; a file's mappings follow each other. A file counts as a
  // module only with code mapped (an executable mapping): the headers of
  // other mapped files are not read, as touching them may fault (a mapping
  // past the end of its file raises SIGBUS).
  std::uintptr_t first_readable_end = 0;
  bool has_code = false;
  const auto finish_last = [&] {
    if (count_ == 0) return;
    if (!has_code) {
      --count_;
      return;
    }
    if (first_readable_end != 0) ReadElf(modules_[count_ - 1], first_readable_end);
  };
  while (!maps.empty()) {
    const std::size_t newline = maps.find('\n');
    if (newline == std::string_view::npos) break;  // cut short: the last line is not whole
    std::string_view line = maps.substr(0, newline);
    maps.remove_prefix(newline + 1);
    std::string_view range = NextField(line);
    const std::uintptr_t start = ParseHex(range);
    if (range.empty() || range.front() != '-') continue;
    range.remove_prefix(1);
    const std::uintptr_t end = ParseHex(range);
    const std::string_view perms = NextField(line);
    std::string_view offset_field = NextField(line);
    const std::uintptr_t offset = ParseHex(offset_field);
    NextField(line);  // device
    NextField(line);  // inode
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.empty() || line.front() != '/') continue;  // anonymous, [heap], [stack], [vdso]
    const std::string_view path = line;
    MappedModule* last = count_ > 0 ? &modules_[count_ - 1] : nullptr;
    const bool code = perms.size() > 2 && perms[2] == 'x';
    if (last != nullptr && offset != 0 && std::string_view(last->path, last->path_size) == path) {
      last->end = end;
      has_code = has_code || code;
      continue;
    }
    if (offset != 0) continue;
    finish_last();
    if (count_ == kMaxModules) break;
    MappedModule& module = modules_[count_++];
    module = MappedModule{};
    module.start = start;
    module.end = end;
    module.bias = start;
    module.path = path.data();
    module.path_size = path.size();
    first_readable_end = perms.size() > 0 && perms[0] == 'r' ? end : 0;
    has_code = code;
  }
  finish_last();
  return count_;
}

}  // namespace quorvel::crash
