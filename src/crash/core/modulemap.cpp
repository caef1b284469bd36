/*
 * Writes the stack and module lines of a fatal entry into the caller's buffer, using a module map
 * that must be filled beforehand. Each frame is looked up through Find and printed as a module
 * index plus offset. The table that follows numbers its rows the same way.
 */
#include "crash/core/modulemap.h"

#include <string_view>

namespace quorvel::crash {

std::size_t ModuleMap::Find(std::uintptr_t address) const noexcept {
  for (std::size_t i = 0; i < count_; ++i) {
    // The end is exclusive: for 0x1000 to 0x3000, address 0x2fff matches and 0x3000 does not.
    if (address >= modules_[i].start && address < modules_[i].end) return i;
  }
  return count_;
}

void AppendFramesAndModules(FixedText& text, const RawStack& stack, const ModuleMap& modules) noexcept {
  text << "Raw call stack (module and offset; the handler's own frames first):\n";
  for (std::size_t i = 0; i < stack.count; ++i) {
    const std::uintptr_t address = stack.frames[i];
    text << "  ";
    text.Hex(address);
    // A return address points past its call: the module is the call's.
    const std::size_t at = modules.Find(address > 0 ? address - 1 : address);
    if (at == modules.Count()) {
      text << "  ?\n";
      continue;
    }
    text << "  [";
    text.Number(at) << "]+0x";
    // Subtracts from the full address, not the one-lower address used for the lookup.
    text.Number(address - modules[at].bias, 16) << "\n";
  }
  text << "Modules (index, load address, build id, path):\n";
  for (std::size_t i = 0; i < modules.Count(); ++i) {
    const MappedModule& module = modules[i];
    text << "  [";
    text.Number(i) << "] ";
    text.Hex(module.bias) << " build id ";
    if (module.build_id_size == 0) text << "(none)";
    for (std::size_t k = 0; k < module.build_id_size; ++k) text.Number(module.build_id[k], 16, 2);
    text << " " << std::string_view(module.path, module.path_size) << "\n";
  }
}

}  // namespace quorvel::crash
