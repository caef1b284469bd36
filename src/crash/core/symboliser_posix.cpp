// Symbolising on POSIX: libbacktrace for function, file and line, dladdr
// for the module and the offset in it.
#include "crash/core/symboliser.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "crash/core/process.h"

namespace quorvel::crash {
namespace {

void IgnoreError(void*, const char*, int) {}

int FindExecutableStart(dl_phdr_info* info, std::size_t, void* data) {
  // The first entry is the executable; its lowest loaded segment's address.
  std::uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
    lowest = start < lowest ? start : lowest;
  }
  *static_cast<std::uintptr_t*>(data) = lowest;
  return 1;
}

// The executable as dladdr names it is the path it was started by (argv[0],
// "./quorvel"): the report names it by its full path, as its module list does.
const std::string& ExecutableModule(std::uintptr_t& start) {
  static std::uintptr_t executable_start = 0;
  static const std::string path = [] {
    dl_iterate_phdr(FindExecutableStart, &executable_start);
    return platform::ExecutablePath();
  }();
  start = executable_start;
  return path;
}

backtrace_state* State() {
  static backtrace_state* const state = backtrace_create_state(nullptr, /*threaded=*/1, IgnoreError, nullptr);
  return state;
}

std::string Demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || demangled == nullptr) return name;
  std::string result(demangled);
  std::free(demangled);
  return result;
}

struct PcInfo {
  std::vector<SymbolisedFrame> found;
};

int OnPcInfo(void* data, uintptr_t, const char* filename, int lineno, const char* function) {
  auto* info = static_cast<PcInfo*>(data);
  if (function == nullptr && filename == nullptr) return 0;
  SymbolisedFrame frame;
  frame.function = Demangle(function);
  frame.file = filename != nullptr ? filename : "";
  frame.line = lineno;
  info->found.push_back(std::move(frame));
  return 0;
}

void OnSymInfo(void* data, uintptr_t, const char* symname, uintptr_t, uintptr_t) {
  *static_cast<std::string*>(data) = Demangle(symname);
}

}  // namespace

std::vector<SymbolisedFrame> Symbolise(const RawStack& stack) {
  std::vector<SymbolisedFrame> frames;
  backtrace_state* state = State();
  for (std::size_t i = 0; i < stack.count; ++i) {
    const std::uintptr_t address = stack.frames[i];
    // Return addresses point past the call; look up the call itself.
    const std::uintptr_t lookup = address > 0 ? address - 1 : address;
    std::string module;
    std::uintptr_t module_offset = 0;
    Dl_info dl{};
    if (::dladdr(reinterpret_cast<void*>(lookup), &dl) != 0 && dl.dli_fname != nullptr) {
      module = dl.dli_fname;
      module_offset = address - reinterpret_cast<std::uintptr_t>(dl.dli_fbase);
      std::uintptr_t executable_start = 0;
      const std::string& executable = ExecutableModule(executable_start);
      if (reinterpret_cast<std::uintptr_t>(dl.dli_fbase) == executable_start && !executable.empty()) {
        module = executable;
      }
    }
    PcInfo info;
    if (state != nullptr) backtrace_pcinfo(state, lookup, OnPcInfo, IgnoreError, &info);
    if (info.found.empty()) {
      SymbolisedFrame frame;
      if (state != nullptr) backtrace_syminfo(state, lookup, OnSymInfo, IgnoreError, &frame.function);
      if (frame.function.empty() && dl.dli_sname != nullptr) frame.function = Demangle(dl.dli_sname);
      info.found.push_back(std::move(frame));
    }
    // libbacktrace reports the innermost inlined call first and the frame's
    // own function last.
    for (std::size_t k = 0; k < info.found.size(); ++k) {
      SymbolisedFrame& frame = info.found[k];
      frame.address = address;
      frame.module = module;
      frame.module_offset = module_offset;
      frame.inlined = k + 1 < info.found.size();
      frames.push_back(std::move(frame));
    }
  }
  return frames;
}

}  // namespace quorvel::crash
