// Modules and the machine on Windows: EnumProcessModules and
// GetModuleFileNameExW (psapi) with each module's base address and its
// build id (modulemap.h); GetSystemInfo, the processor's name from
// the registry, GlobalMemoryStatusEx, GetProcessMemoryInfo and the thread
// count from a Toolhelp snapshot.
#include <windows.h>
// windows.h first: the others need its types.
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>

#include "crash/core/modulemap.h"
#include "crash/core/process.h"
#include "crash/core/systeminfo.h"
#include "crash/log/widetext.h"

namespace quorvel::crash {
namespace {

std::string ModulePath(HANDLE process, HMODULE module) {
  // 32768 characters hold the longest path Windows allows with its terminator; the buffer takes 64
  // KiB of the calling thread's stack.
  wchar_t path[32768];
  const DWORD n = ::GetModuleFileNameExW(process, module, path, static_cast<DWORD>(std::size(path)));
  return Utf8(path, n);
}

// The image's build id (modulemap.h) as hex.
std::string ImageKey(HMODULE module) {
  unsigned char id[32] = {};
  const std::size_t size = ImageBuildId(reinterpret_cast<std::uintptr_t>(module), id);
  std::string key;
  // A size of 0 gives an empty key, which FormatModules shows as "(none)"; %02x keeps leading
  // zeros, so each byte takes two digits.
  for (std::size_t k = 0; k < size; ++k) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", id[k]);
    key += byte;
  }
  return key;
}

std::string ProcessorName() {
  wchar_t name[256] = {};
  // In bytes, not characters: 512 for these 256. RegGetValueW fails on a longer value and ends a
  // string it returns with a null, so wcslen stays inside the buffer.
  DWORD size = sizeof name;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                     L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS) {
    return {};
  }
  std::string text = Utf8(name, wcslen(name));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The snapshot covers the threads of the whole system, whatever process id is passed, so entries
// are filtered by owner. 0 means the listing failed, since the calling thread would itself be
// counted.
unsigned long ThreadCount() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = ::GetCurrentProcessId();
  unsigned long count = 0;
  THREADENTRY32 entry{};
  // Thread32First fails unless dwSize is set.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
  }
  ::CloseHandle(snapshot);
  return count;
}

// Empty when the value is missing, is not a string or does not fit; DescribeSystem then leaves out
// the display version, for one.
std::string RegistryText(const wchar_t* key, const wchar_t* value) {
  wchar_t text[256] = {};
  DWORD size = sizeof text;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) return {};
  return Utf8(text, wcslen(text));
}

// Rounds down: 1572864 bytes, which is 1.5 MiB, give "1 MiB".
std::string Mib(unsigned long long bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

}  // namespace

std::vector<Module> LoadedModules() {
  std::vector<Module> modules;
  HANDLE process = ::GetCurrentProcess();
  std::vector<HMODULE> handles(256);
  // needed comes back as the bytes for the full list, even when the buffer is too small. With 300
  // modules the first call has room for 256, the buffer grows to 316 and the call is repeated; the
  // 16 spare entries allow for modules loaded in between.
  for (;;) {
    DWORD needed = 0;
    if (!::EnumProcessModules(process, handles.data(), static_cast<DWORD>(handles.size() * sizeof(HMODULE)),
                              &needed)) {
      return modules;
    }
    const std::size_t count = needed / sizeof(HMODULE);
    if (count <= handles.size()) {
      // Drops the unused null handles, which GetModuleFileNameExW would take for the executable.
      handles.resize(count);
      break;
    }
    handles.resize(count + 16);
  }
  // EnumProcessModules lists the executable first.
  for (HMODULE handle : handles) {
    Module module;
    module.path = ModulePath(process, handle);
    MODULEINFO info{};
    // A module handle is the module's base address, so it serves when the query fails.
    module.base = ::GetModuleInformation(process, handle, &info, sizeof info)
                      ? reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll)
                      : reinterpret_cast<std::uintptr_t>(handle);
    module.build_id = ImageKey(handle);
    modules.push_back(std::move(module));
  }
  return modules;
}

// The version from RtlGetVersion, which (unlike GetVersionEx) is not
// shimmed to an older one for programs without a manifest.
std::string platform::DescribeSystem() {
  constexpr const wchar_t* kCurrent = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  std::string name = RegistryText(kCurrent, L"ProductName");
  const std::string display = RegistryText(kCurrent, L"DisplayVersion");
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const auto get_version = ntdll == nullptr ? nullptr
                                            : reinterpret_cast<GetVersion>(reinterpret_cast<void*>(
                                                  ::GetProcAddress(ntdll, "RtlGetVersion")));
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  const bool have_version = get_version != nullptr && get_version(&version) == 0;
  // Major 0 makes ProductName keep the registry's name. With build 22631, "Windows 10 Pro" and the
  // display version "23H2" end as "System: Windows 11 Pro 23H2".
  name = ProductName(name, have_version ? version.dwMajorVersion : 0, have_version ? version.dwBuildNumber : 0);
  if (!display.empty()) name += " " + display;
  std::string text = "System: " + (name.empty() ? std::string("Windows") : name) + "\n";
  if (have_version) {
    text += "Kernel: Windows NT " + std::to_string(version.dwMajorVersion) + "." +
            std::to_string(version.dwMinorVersion) + " build " + std::to_string(version.dwBuildNumber) + "\n";
  }
  // Under Wine, which version of it.
  using WineVersion = const char*(__cdecl*)();
  // Wine's ntdll exports wine_get_version and Windows' own does not, so there the pointer is null
  // and the line is left out.
  const auto wine = ntdll == nullptr ? nullptr
                                     : reinterpret_cast<WineVersion>(reinterpret_cast<void*>(
                                           ::GetProcAddress(ntdll, "wine_get_version")));
  if (wine != nullptr) text += std::string("Wine: ") + wine() + "\n";
  return text;
}

std::string platform::DescribeMachine() {
  std::string text;
  const std::string model = ProcessorName();
  text += "CPU: " + (model.empty() ? std::string("unknown") : model) + "\n";
  SYSTEM_INFO system{};
  ::GetNativeSystemInfo(&system);
  text += "CPU count: " + std::to_string(system.dwNumberOfProcessors) + "\n";
  MEMORYSTATUSEX memory{};
  // Must be set before the call, which fails otherwise.
  memory.dwLength = sizeof memory;
  if (::GlobalMemoryStatusEx(&memory)) {
    text += "Memory total: " + Mib(memory.ullTotalPhys) + "\n";
    text += "Memory free: " + Mib(memory.ullAvailPhys) + "\n";
    text += "Memory load: " + std::to_string(memory.dwMemoryLoad) + " %\n";
  }
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) {
    // PagefileUsage is the memory committed for the process, not its reserved address space, hence
    // the word behind the figure.
    text += "Process virtual size: " + Mib(counters.PagefileUsage) + " committed\n";
    text += "Process resident size: " + Mib(counters.WorkingSetSize) + " working set\n";
  }
  text += "Process threads: " + std::to_string(ThreadCount()) + "\n";
  return text;
}

}  // namespace quorvel::crash
