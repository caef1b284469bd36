#include "crash/core/symboliser.h"

#include <cstdio>

namespace quorvel::crash {

std::string FormatStack(const std::vector<SymbolisedFrame>& frames) {
  std::string text;
  int number = 0;
  std::uintptr_t previous = 0;
  for (const SymbolisedFrame& frame : frames) {
    // The first line of an address carries its number; an address with
    // inlined calls has one more line per call, innermost first.
    char head[64];
    if (frame.address != previous || text.empty()) {
      std::snprintf(head, sizeof head, "#%-2d 0x%016llx ", number++, static_cast<unsigned long long>(frame.address));
    } else {
      std::snprintf(head, sizeof head, "%23s", "");
    }
    previous = frame.address;
    text += head;
    text += frame.function.empty() ? "??" : frame.function;
    if (!frame.file.empty()) text += " at " + frame.file + ":" + std::to_string(frame.line);
    if (frame.inlined) {
      text += " (inlined)";
    } else if (!frame.module.empty()) {
      char offset[32];
      std::snprintf(offset, sizeof offset, "+0x%llx", static_cast<unsigned long long>(frame.module_offset));
      text += " (" + frame.module + offset + ")";
    }
    text += '\n';
  }
  return text;
}

}  // namespace quorvel::crash
