// The module map on Windows: EnumProcessModules, each module's range from
// its PE headers and its build id (the CodeView record, else the link time
// stamp and image size). No
// heap: the paths are converted into the scratch buffer.
#include "crash/core/modulemap.h"

#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>

#include <string_view>

#include "sys/textconversion.h"

namespace quorvel::crash {

std::size_t ImageBuildId(std::uintptr_t base, unsigned char (&out)[32]) noexcept {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  const IMAGE_DATA_DIRECTORY& debug = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
  if (nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_DEBUG && debug.VirtualAddress != 0 &&
      debug.Size < nt->OptionalHeader.SizeOfImage) {
    const auto* entries = reinterpret_cast<const IMAGE_DEBUG_DIRECTORY*>(base + debug.VirtualAddress);
    for (std::size_t i = 0; i < debug.Size / sizeof(IMAGE_DEBUG_DIRECTORY); ++i) {
      const IMAGE_DEBUG_DIRECTORY& entry = entries[i];
      if (entry.Type != IMAGE_DEBUG_TYPE_CODEVIEW || entry.AddressOfRawData == 0 || entry.SizeOfData < 24 ||
          entry.AddressOfRawData + 24 > nt->OptionalHeader.SizeOfImage) {
        continue;
      }
      const auto* record = reinterpret_cast<const unsigned char*>(base + entry.AddressOfRawData);
      if (record[0] != 'R' || record[1] != 'S' || record[2] != 'D' || record[3] != 'S') continue;
      // The GUID's first three fields are little-endian numbers: printed
      // most significant byte first, as objdump and symbol stores do.
      const unsigned char* guid = record + 4;
      constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
      for (int k = 0; k < 16; ++k) out[k] = guid[kOrder[k]];
      return 16;
    }
  }
  const DWORD stamp = nt->FileHeader.TimeDateStamp;
  const DWORD image = nt->OptionalHeader.SizeOfImage;
  for (int k = 0; k < 4; ++k) out[k] = static_cast<unsigned char>(stamp >> (24 - 8 * k));
  for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<unsigned char>(image >> (24 - 8 * k));
  return 8;
}

std::size_t ModuleMap::Read(char* scratch, std::size_t scratch_size) noexcept {
  count_ = 0;
  static HMODULE handles[kMaxModules];
  DWORD needed = 0;
  if (!::EnumProcessModules(::GetCurrentProcess(), handles, sizeof handles, &needed)) return 0;
  const std::size_t listed = needed / sizeof(HMODULE) < kMaxModules ? needed / sizeof(HMODULE) : kMaxModules;
  std::size_t used = 0;
  static wchar_t wide[MAX_PATH * 4];
  for (std::size_t i = 0; i < listed; ++i) {
    const auto base = reinterpret_cast<std::uintptr_t>(handles[i]);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) continue;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) continue;
    MappedModule& module = modules_[count_++];
    module = MappedModule{};
    module.start = base;
    module.bias = base;
    module.end = base + nt->OptionalHeader.SizeOfImage;
    module.build_id_size = ImageBuildId(base, module.build_id);
    const DWORD n = ::GetModuleFileNameW(handles[i], wide, static_cast<DWORD>(sizeof wide / sizeof wide[0]));
    // A path that does not fit (or that the system will not convert) is
    // shown as "?", never as nothing.
    int size = used < scratch_size
                   ? sys::Utf8IntoBuffer(std::wstring_view(wide, n), scratch + used, scratch_size - used)
                   : -1;
    if (size < 0 && used < scratch_size) {
      scratch[used] = '?';
      size = 1;
    }
    module.path = scratch + used;
    module.path_size = size > 0 ? static_cast<std::size_t>(size) : 0;
    used += module.path_size;
  }
  return count_;
}

}  // namespace quorvel::crash
