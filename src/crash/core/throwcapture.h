#pragma once
// The call stack at the throw site. Every C++ throw of the process passes
// through our __cxa_throw, which records the raw return addresses (and a few
// registers, approximate: those the thrower had when it called the runtime)
// in a small table keyed by the thrown object, then hands over to the
// runtime's own __cxa_throw. Keying by the object, not by thread, keeps the
// record of an exception intact when other exceptions are thrown and caught
// while it unwinds (in destructors, say). A record lives as long as its
// object: it is dropped when the runtime destroys the exception. `throw;` and
// std::rethrow_exception keep the object and so the original throw site.
//
// Recording costs about a microsecond and allocates nothing; symbolising the
// addresses is done elsewhere (Symboliser), only when a report is made.

#include <cstdint>
#include <exception>
#include <optional>

#include "crash/core/stackcapture.h"

namespace quorvel::crash {

// Registers as the thrower left them on entry to the runtime: callee-saved
// ones, the stack pointer and the return address. Approximate by nature.
struct Registers final {
  bool valid = false;
  std::uintptr_t rip = 0, rsp = 0, rbp = 0, rbx = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
};

struct ThrowSite final {
  RawStack stack;
  Registers registers;
};

// The record of the exception held by `failure`, if one is still held.
std::optional<ThrowSite> ThrowSiteOf(const std::exception_ptr& failure) noexcept;

// The stack of the caller of CaptureStack (the catch site, where no throw
// site was recorded). Allocation-free after the first call (which loads the
// unwinder); Warm-up calls it once at installation.
void CaptureStack(RawStack& out) noexcept;

// Every frame from the caller's own up, for the fatal signal path (which
// unwinds through the signal frame into the failing code).
void CaptureAllFrames(RawStack& out) noexcept;

// Records of throws made so far (for tests that check the hook is in place).
std::uint64_t ThrowsRecorded() noexcept;

// For the throw hook (throwhook.cpp): records the throw of `object` and
// returns the destructor to hand to the runtime in place of `destroy`.
using ObjectDestructor = void (*)(void*);
ObjectDestructor RecordThrow(const void* object, ObjectDestructor destroy, const Registers& registers,
                             std::uintptr_t return_address) noexcept;
bool IsThrowRecorded(const void* object) noexcept;

}  // namespace quorvel::crash
