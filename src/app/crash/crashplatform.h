#pragma once
// The crash reporter's private seam to the operating system: every function
// here is defined once per system, in the *_posix.cpp or *_win.cpp file of
// its concern (CMake picks the set), so the shared files hold no system
// calls and no #ifdef. The files' own public headers (fileio.h, restart.h,
// fatalsignal.h, systeminfo.h's LoadedModules, symboliser.h's Symbolise) are
// the rest of the seam.

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "app/crash/throwcapture.h"

namespace quorvel::app::crash::platform {

// --- The process (process_posix.cpp, process_win.cpp) ---
// The running executable's full path; empty when the system will not say.
std::string ExecutablePath();
// The text of the last failed call of this thread (errno, GetLastError()).
std::string LastErrorText();
// Ends the process at once with `code`: no exit handlers, no destructors of
// statics (other threads may hold their locks).
[[noreturn]] void EndProcess(int code) noexcept;
// The calling thread's name (empty when it has none) and the system's id.
std::string ThreadName();
unsigned long long ThreadId() noexcept;
// Local time with milliseconds and the offset to UTC:
// "2026-12-20 21:05:09.042 (UTC+0100)".
std::string LocalTimeText(std::chrono::system_clock::time_point when);

// --- The machine (systeminfo_posix.cpp, systeminfo_win.cpp) ---
// CPU model and count, memory, the process's memory and threads: one
// "Name: value" line each.
std::string DescribeMachine();

// --- Stacks (stackcapture_posix.cpp, stackcapture_win.cpp) ---
// The return addresses of the calling thread from the frame returning to
// `start_at` outwards (0: from the caller's own frame); all frames when
// `start_at` is never met. Allocation-free after the first call.
void CaptureFrames(RawStack& out, std::uintptr_t start_at) noexcept;

// --- The throw hook (throwhook_posix.cpp, throwhook_win.cpp) ---
// How the C++ runtime's throw is reached differs (symbol interposition on
// ELF, the linker's --wrap on MinGW); the record it makes is shared.
using Destructor = void (*)(void*);
// Records the throw of `object` (throwcapture.cpp) and returns the
// destructor to hand to the runtime.
Destructor RecordThrow(const void* object, Destructor destroy, const Registers& registers,
                       std::uintptr_t return_address) noexcept;
bool IsThrowRecorded(const void* object) noexcept;
// The thrown object an exception_ptr holds (the runtime's layout).
const void* ThrownObject(const std::exception_ptr& failure) noexcept;

// The callee-saved registers as the function this is inlined into found
// them on entry: what the thrower left there. Always inlined, so that no
// frame of its own comes between (x86-64 only; elsewhere nothing is taken).
[[gnu::always_inline]] inline void TakeCalleeSavedRegisters(Registers& registers) noexcept {
#if defined(__x86_64__)
  registers.valid = true;
  asm volatile(
      "movq %%rbx, %0\n\t"
      "movq %%rbp, %1\n\t"
      "movq %%r12, %2\n\t"
      "movq %%r13, %3\n\t"
      "movq %%r14, %4\n\t"
      "movq %%r15, %5\n\t"
      : "=m"(registers.rbx), "=m"(registers.rbp), "=m"(registers.r12), "=m"(registers.r13),
        "=m"(registers.r14), "=m"(registers.r15));
#else
  (void)registers;
#endif
}

}  // namespace quorvel::app::crash::platform
