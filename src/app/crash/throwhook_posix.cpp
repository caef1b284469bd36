// The throw hook on ELF systems: our definitions of __cxa_throw and
// __cxa_init_primary_exception come first in symbol lookup, record the throw
// and go on to the next definition (dlsym(RTLD_NEXT)).
#include <dlfcn.h>

#include <cstring>
#include <typeinfo>

#include "app/crash/crashplatform.h"

namespace quorvel::app::crash::platform {
namespace {

using ThrowFunction = void (*)(void*, void*, void (*)(void*));

ThrowFunction RuntimeThrow() noexcept {
  static const auto real = reinterpret_cast<ThrowFunction>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  return real;
}

}  // namespace

// libstdc++'s exception_ptr is one pointer: the thrown object, the same
// pointer __cxa_throw was given.
const void* ThrownObject(const std::exception_ptr& failure) noexcept {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*), "exception_ptr is expected to hold one pointer");
  const void* object = nullptr;
  std::memcpy(&object, &failure, sizeof object);
  return object;
}

}  // namespace quorvel::app::crash::platform

// An exception made without a throw (std::make_exception_ptr, the way the
// serial port hands over an opening failure) is recorded where it is made,
// its own throw site in effect; std::rethrow_exception later keeps the
// record. Objects that our __cxa_throw recorded already pass straight on.
namespace __cxxabiv1 {
extern "C" __cxa_refcounted_exception* __cxa_init_primary_exception(void* object, std::type_info* type,
                                                                    void (*destroy)(void*)) noexcept {
  using namespace quorvel::app::crash;
  using InitFunction = __cxa_refcounted_exception* (*)(void*, std::type_info*, void (*)(void*));
  static const auto real = reinterpret_cast<InitFunction>(::dlsym(RTLD_NEXT, "__cxa_init_primary_exception"));
  if (!platform::IsThrowRecorded(object)) {
    Registers registers;  // not taken here: this is no throw
    destroy = platform::RecordThrow(object, destroy, registers,
                                    reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
  }
  return real(object, type, destroy);
}
}  // namespace __cxxabiv1

// Takes the place of the C++ runtime's __cxa_throw for the whole process
// (the executable's definition comes first in symbol lookup, also for throws
// inside shared libraries), records the throw site and goes on to the next
// definition: the runtime's, or a sanitizer's that forwards to it.
// (The type is std::type_info*; void* is how the compiler itself declares it.)
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  using namespace quorvel::app::crash;
  Registers registers;
  platform::TakeCalleeSavedRegisters(registers);
#if defined(__x86_64__)
  registers.rsp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) + 16;
#endif
  const auto return_address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  registers.rip = return_address;
  platform::RuntimeThrow()(object, type, platform::RecordThrow(object, destroy, registers, return_address));
  __builtin_unreachable();
}
