#pragma once
// The hook on the C++ runtime's throw. How the runtime's __cxa_throw and
// __cxa_init_primary_exception are reached differs per system
// (throwhook_posix.cpp: our definitions come first in ELF symbol lookup and
// find the runtime's with dlsym(RTLD_NEXT); throwhook_win.cpp: the linker's
// --wrap); what the hook does with a throw is written once, here and in
// throwhook.cpp.

#include <exception>
#include <typeinfo>

#include "crash/core/throwcapture.h"

namespace quorvel::crash::platform {

using Destructor = void (*)(void*);
using RuntimeThrow = void (*)(void*, void*, Destructor);
using RuntimeInit = void* (*)(void*, std::type_info*, Destructor);

// The thrown object an exception_ptr holds (libstdc++'s layout).
const void* ThrownObject(const std::exception_ptr& failure) noexcept;

// The body of our __cxa_throw: records the throw site and goes on to the
// runtime's. `registers` were taken on entry to the hook
// (TakeCalleeSavedRegisters); `return_address` and `frame_address` are the
// hook's own __builtin_return_address(0) and __builtin_frame_address(0).
[[noreturn]] void Throw(RuntimeThrow runtime, void* object, void* type, Destructor destroy, Registers& registers,
                        void* return_address, void* frame_address);

// The body of our __cxa_init_primary_exception: an exception made without a
// throw (std::make_exception_ptr, the way the serial port hands over an
// opening failure) is recorded where it is made, its own throw site in
// effect; objects that the throw recorded already pass straight on.
void* InitPrimary(RuntimeInit runtime, void* object, std::type_info* type, Destructor destroy,
                  void* return_address) noexcept;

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

}  // namespace quorvel::crash::platform
