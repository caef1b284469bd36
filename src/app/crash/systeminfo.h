#pragma once
// What a report tells of the process beside the exception: the loaded
// modules and the processor state. Read from the system at the moment of
// the report (dl_iterate_phdr, /proc); nothing is cached.

#include <cstdint>
#include <string>
#include <vector>

#include "app/crash/throwcapture.h"

namespace quorvel::app::crash {

struct Module final {
  std::string path;
  std::uintptr_t base = 0;
  std::string build_id;  // hex; empty when the module has none
};

std::vector<Module> LoadedModules();
std::string FormatModules(const std::vector<Module>& modules);

// CPU model and count, memory, the process's memory and threads, and the
// registers at the throw site (marked approximate) where they were recorded.
std::string DescribeProcessor(const Registers& registers);

}  // namespace quorvel::app::crash
