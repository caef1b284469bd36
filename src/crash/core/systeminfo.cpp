/*
 * Turns module lists, Windows product names and register values into report text, the same way on
 * each system; what must be asked of the system comes from platform::DescribeMachine, whose lines
 * DescribeProcessor puts ahead of the registers.
 */
#include "crash/core/systeminfo.h"

#include <cstdio>
#include <string_view>


namespace quorvel::crash {

std::string FormatModules(const std::vector<Module>& modules) {
  std::string text;
  for (const Module& module : modules) {
    char base[32];
    // %llx takes unsigned long long, and uintptr_t need not be that type, hence the cast.
    std::snprintf(base, sizeof base, "0x%016llx", static_cast<unsigned long long>(module.base));
    text += base;
    text += "  ";
    text += module.path;
    text += "  build id ";
    text += module.build_id.empty() ? "(none)" : module.build_id;
    text += '\n';
  }
  return text;
}

std::string ProductName(const std::string& registry_name, unsigned long major, unsigned long build) {
  constexpr std::string_view kTen = "Windows 10";
  // Only the first ten characters are compared and replaced, so the edition survives: "Windows 10
  // Pro" with major 10 and build 22631 becomes "Windows 11 Pro".
  if (major != 10 || build < 22000 || registry_name.compare(0, kTen.size(), kTen) != 0) return registry_name;
  return "Windows 11" + registry_name.substr(kTen.size());
}

std::string DescribeProcessor(const Registers& registers) {
  std::string text = platform::DescribeMachine();
  if (!registers.valid) {
    text += "Registers: not recorded\n";
    return text;
  }
  text += "Registers at the throw site (approximate: as the thrower called the runtime):\n";
  const struct {
    const char* name;
    std::uintptr_t value;
  } rows[] = {{"RIP", registers.rip}, {"RSP", registers.rsp}, {"RBP", registers.rbp}, {"RBX", registers.rbx},
              {"R12", registers.r12}, {"R13", registers.r13}, {"R14", registers.r14}, {"R15", registers.r15}};
  for (const auto& row : rows) {
    char line[64];
    std::snprintf(line, sizeof line, "  %-3s 0x%016llx\n", row.name, static_cast<unsigned long long>(row.value));
    text += line;
  }
  return text;
}

}  // namespace quorvel::crash
