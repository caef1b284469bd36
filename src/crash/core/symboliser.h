#pragma once
// Turns raw return addresses into function, file and line, with libbacktrace
// (the compiler's own, reading the DWARF of the executable and of every
// loaded library). Its state is made on the first call, which in a Qt
// process takes about a tenth of a second, and kept for the run; callers that
// must not wait for that (the report dialog) call it off the GUI thread or
// after showing. Thread-safe.
//
// Windows (symboliser_win.cpp): no names yet; each frame is its raw address
// with the module it lies in and the offset in that module, which a
// debugger or addr2line turns into function and line with the matching
// build.

#include <cstdint>
#include <string>
#include <vector>

#include "crash/core/throwcapture.h"

namespace quorvel::crash {

struct SymbolisedFrame final {
  std::uintptr_t address = 0;
  std::string function;  // demangled; empty when unknown
  std::string file;      // empty when no line information
  int line = 0;
  std::string module;    // the file the address lies in
  std::uintptr_t module_offset = 0;
  bool inlined = false;  // an inlined call inside the frame above it
};

std::vector<SymbolisedFrame> Symbolise(const RawStack& stack);

// One line per frame: "#n 0xADDR function at file:line (module+0xOFF)".
std::string FormatStack(const std::vector<SymbolisedFrame>& frames);

}  // namespace quorvel::crash
