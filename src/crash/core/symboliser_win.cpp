// Symbolising on Windows, for now: no function names or lines (the MinGW
// build carries DWARF, which DbgHelp does not read, and libbacktrace is not
// built for Windows here). Each frame keeps its raw address, the module it
// lies in and the offset in that module, enough to look it up afterwards
// with addr2line or a debugger against the same build.
#include "crash/core/symboliser.h"

#include <windows.h>

#include <iterator>
#include <string>

#include "crash/log/widetext.h"

namespace quorvel::crash {
namespace {

std::string ModuleOf(std::uintptr_t address, std::uintptr_t& base) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(address), &module)) {
    return {};
  }
  base = reinterpret_cast<std::uintptr_t>(module);
  wchar_t path[32768];
  const DWORD n = ::GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
  if (n == 0) return {};
  return Utf8(path, n);
}

}  // namespace

std::vector<SymbolisedFrame> Symbolise(const RawStack& stack) {
  std::vector<SymbolisedFrame> frames;
  for (std::size_t i = 0; i < stack.count; ++i) {
    SymbolisedFrame frame;
    frame.address = stack.frames[i];
    // Return addresses point past the call; the call itself is looked up.
    std::uintptr_t base = 0;
    frame.module = ModuleOf(frame.address > 0 ? frame.address - 1 : 0, base);
    if (!frame.module.empty()) frame.module_offset = frame.address - base;
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace quorvel::crash
