#pragma once
// What a report tells of the process beside the exception: the loaded
// modules and the processor state. Read from the system at the moment of
// the report (Linux: dl_iterate_phdr, /proc; Windows: the process's module
// list, GetSystemInfo and the memory status); nothing is cached.

#include <cstdint>
#include <string>
#include <vector>

#include "crash/core/throwcapture.h"

namespace quorvel::crash {

struct Module final {
  std::string path;
  std::uintptr_t base = 0;
  // hex; empty when the module has none. ELF: the GNU build id; PE: the
  // link time stamp and image size, the key a symbol store files it under.
  std::string build_id;
};

// The executable first. Defined per system (systeminfo_posix.cpp, _win.cpp).
std::vector<Module> LoadedModules();
std::string FormatModules(const std::vector<Module>& modules);

// CPU model and count, memory, the process's memory and threads, and the
// registers at the throw site (marked approximate) where they were recorded.
std::string DescribeProcessor(const Registers& registers);

// Windows 11 still names itself "Windows 10 ..." in the registry's
// ProductName: NT 10.0 from build 22000 on is Windows 11. Other names, and
// unknown versions (major 0), are kept.
std::string ProductName(const std::string& registry_name, unsigned long major, unsigned long build);

namespace platform {
// CPU model and count, memory, the process's memory and threads: one
// "Name: value" line each (systeminfo_posix.cpp, systeminfo_win.cpp).
std::string DescribeMachine();
// The system's name and version and its kernel, as the report's general
// section shows them: "System: Debian GNU/Linux 12 (bookworm)\n" (from
// os-release), "Kernel: Linux 6.1.0-18-amd64 #1 SMP ... x86_64\n" (uname);
// on Windows the product name and version, and "Windows NT 10.0 build ...".
std::string DescribeSystem();
}  // namespace platform

}  // namespace quorvel::crash
