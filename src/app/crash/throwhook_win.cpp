// The throw hook on Windows with MinGW's GCC: the linker's --wrap (set in
// CMakeLists.txt) sends every call of __cxa_throw and
// __cxa_init_primary_exception, libstdc++'s own included, to the
// __wrap_ functions below, which record the throw and go on to the
// runtime's (__real_).
#include <cstring>
#include <typeinfo>

#include "app/crash/crashplatform.h"

namespace __cxxabiv1 {
struct __cxa_refcounted_exception;
}  // namespace __cxxabiv1

extern "C" {
[[noreturn]] void __real___cxa_throw(void* object, void* type, void (*destroy)(void*));
__cxxabiv1::__cxa_refcounted_exception* __real___cxa_init_primary_exception(void* object, std::type_info* type,
                                                                           void (*destroy)(void*)) noexcept;
}

namespace quorvel::app::crash::platform {

// libstdc++'s exception_ptr is one pointer: the thrown object, the same
// pointer __cxa_throw was given.
const void* ThrownObject(const std::exception_ptr& failure) noexcept {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*), "exception_ptr is expected to hold one pointer");
  const void* object = nullptr;
  std::memcpy(&object, &failure, sizeof object);
  return object;
}

}  // namespace quorvel::app::crash::platform

// An exception made without a throw (std::make_exception_ptr) is recorded
// where it is made; objects recorded by the throw already pass on.
extern "C" __cxxabiv1::__cxa_refcounted_exception* __wrap___cxa_init_primary_exception(
    void* object, std::type_info* type, void (*destroy)(void*)) noexcept {
  using namespace quorvel::app::crash;
  if (!platform::IsThrowRecorded(object)) {
    Registers registers;  // not taken here: this is no throw
    destroy = platform::RecordThrow(object, destroy, registers,
                                    reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
  }
  return __real___cxa_init_primary_exception(object, type, destroy);
}

// (The type is std::type_info*; void* is how the compiler itself declares it.)
extern "C" [[noreturn]] void __wrap___cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  using namespace quorvel::app::crash;
  Registers registers;
  platform::TakeCalleeSavedRegisters(registers);
#if defined(__x86_64__)
  registers.rsp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) + 16;
#endif
  const auto return_address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  registers.rip = return_address;
  __real___cxa_throw(object, type, platform::RecordThrow(object, destroy, registers, return_address));
}
