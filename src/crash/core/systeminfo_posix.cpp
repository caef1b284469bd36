// Modules and the machine on Linux: dl_iterate_phdr (with each module's
// GNU build id), /proc and sysinfo.
#include <elf.h>
#include <link.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string_view>

#include "crash/core/elfnotes_posix.h"
#include "crash/core/process.h"
#include "crash/core/systeminfo.h"

namespace quorvel::crash {
namespace {

// Walks the PT_NOTE segments, of which a module may have several, and returns the first build id
// found, two hex digits a byte: 0x0a 0xff gives "0aff". Without one the result is empty, which
// FormatModules prints as "(none)".
std::string BuildId(const dl_phdr_info& info) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info.dlpi_phdr[i];
    if (header.p_type != PT_NOTE) continue;
    unsigned char id[64];
    // p_vaddr is relative to the load address, so dlpi_addr is added to reach the note in memory.
    const std::size_t size = GnuBuildIdInNotes(reinterpret_cast<const void*>(info.dlpi_addr + header.p_vaddr),
                                               header.p_memsz, id, sizeof id);
    if (size == 0) continue;
    std::string hex;
    char digits[3];
    for (std::size_t k = 0; k < size; ++k) {
      std::snprintf(digits, sizeof digits, "%02x", id[k]);
      hex += digits;
    }
    return hex;
  }
  return {};
}

// Called by dl_iterate_phdr once per module, with LoadedModules' vector as data; the vector still
// being empty is how the first entry is told from later ones. Returning anything but 0 would end
// the iteration early.
int AddModule(dl_phdr_info* info, std::size_t, void* data) {
  auto* modules = static_cast<std::vector<Module>*>(data);
  Module module;
  module.path = info->dlpi_name != nullptr ? info->dlpi_name : "";
  if (module.path.empty()) {
    // The executable (first entry) or the vDSO without a file name.
    if (!modules->empty()) module.path = "[vdso]";
    else module.path = platform::ExecutablePath();
  }
  // The difference between addresses in memory and those in the file, which is 0 for an executable
  // not built position-independent.
  module.base = info->dlpi_addr;
  module.build_id = BuildId(*info);
  modules->push_back(std::move(module));
  return 0;
}

// The value of "key: value" lines in a /proc file, or "" when absent.
std::string ProcField(const char* file, std::string_view key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // Only the start of the line is compared, so a key that begins a longer one matches that too,
    // and the first match wins. The colon is sought after the key, which steps over the tab in
    // "model name\t: X".
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0) continue;
    std::size_t at = line.find(':', key.size());
    if (at == std::string::npos) continue;
    ++at;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return line.substr(at);
  }
  return {};
}

}  // namespace

namespace {

// A value of os-release: unquoted, its escapes undone.
std::string OsReleaseValue(std::string_view value) {
  // The length check keeps a lone quote from counting as both ends of a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The backslash is dropped and the character after it kept, so a\"b becomes a"b; a backslash
    // at the very end stays.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    text += value[i];
  }
  return text;
}

// PRETTY_NAME of os-release, else NAME and VERSION; empty when there is none.
std::string SystemName() {
  // The second file is read when the first cannot be opened or holds neither name.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    if (!in) continue;
    std::string pretty, name, version, line;
    while (std::getline(in, line)) {
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string_view key = std::string_view(line).substr(0, equals);
      const std::string value = OsReleaseValue(std::string_view(line).substr(equals + 1));
      if (key == "PRETTY_NAME") pretty = value;
      if (key == "NAME") name = value;
      if (key == "VERSION") version = value;
    }
    if (!pretty.empty()) return pretty;
    if (!name.empty()) return version.empty() ? name : name + " " + version;
  }
  return {};
}

}  // namespace

std::string platform::DescribeSystem() {
  const std::string name = SystemName();
  std::string text = "System: " + (name.empty() ? std::string("unknown") : name) + "\n";
  struct utsname uts {};
  if (::uname(&uts) == 0) {
    text += std::string("Kernel: ") + uts.sysname + " " + uts.release + " " + uts.version + " " + uts.machine + "\n";
  }
  return text;
}


std::vector<Module> LoadedModules() {
  std::vector<Module> modules;
  dl_iterate_phdr(AddModule, &modules);
  return modules;
}

std::string platform::DescribeMachine() {
  std::string text;
  const std::string model = ProcField("/proc/cpuinfo", "model name");
  text += "CPU: " + (model.empty() ? std::string("unknown") : model) + "\n";
  text += "CPU count: " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + "\n";
  struct sysinfo si {};
  if (::sysinfo(&si) == 0) {
    // sysinfo counts memory in units of mem_unit bytes. The wide type keeps the product in 64
    // bits: 2097152 units of 4096 bytes give 8192 MiB.
    const unsigned long long unit = si.mem_unit;
    text += "Memory total: " + std::to_string(si.totalram * unit / (1024 * 1024)) + " MiB\n";
    text += "Memory free: " + std::to_string(si.freeram * unit / (1024 * 1024)) + " MiB\n";
  }
  // Free memory leaves out the page cache, much of which the kernel can reclaim; MemAvailable
  // takes it into account.
  const std::string available = ProcField("/proc/meminfo", "MemAvailable");
  if (!available.empty()) text += "Memory available: " + available + "\n";
  // These values keep the unit /proc writes, as in "5120 kB"; a missing field leaves just the
  // label.
  text += "Process virtual size: " + ProcField("/proc/self/status", "VmSize") + "\n";
  text += "Process resident size: " + ProcField("/proc/self/status", "VmRSS") + "\n";
  text += "Process threads: " + ProcField("/proc/self/status", "Threads") + "\n";
  return text;
}

}  // namespace quorvel::crash
