// What the throw hook does with a throw, for both ways of reaching the
// runtime (throwhook_posix.cpp, throwhook_win.cpp).
#include "crash/core/throwhook.h"

#include <cstdint>
#include <cstring>

namespace quorvel::crash::platform {

// libstdc++'s exception_ptr is one pointer: the thrown object, the same
// pointer __cxa_throw was given.
const void* ThrownObject(const std::exception_ptr& failure) noexcept {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*), "exception_ptr is expected to hold one pointer");
  const void* object = nullptr;
  std::memcpy(&object, &failure, sizeof object);
  return object;
}

void Throw(RuntimeThrow runtime, void* object, void* type, Destructor destroy, Registers& registers,
           void* return_address, void* frame_address) {
  const auto caller = reinterpret_cast<std::uintptr_t>(return_address);
#if defined(__x86_64__)
  // The thrower's stack pointer: above the hook's saved frame pointer and
  // its return address.
  registers.rsp = reinterpret_cast<std::uintptr_t>(frame_address) + 16;
#else
  (void)frame_address;
#endif
  registers.rip = caller;
  runtime(object, type, RecordThrow(object, destroy, registers, caller));
  __builtin_unreachable();
}

void* InitPrimary(RuntimeInit runtime, void* object, std::type_info* type, Destructor destroy,
                  void* return_address) noexcept {
  if (!IsThrowRecorded(object)) {
    const Registers registers;  // not taken here: this is no throw
    destroy = RecordThrow(object, destroy, registers, reinterpret_cast<std::uintptr_t>(return_address));
  }
  return runtime(object, type, destroy);
}

}  // namespace quorvel::crash::platform
