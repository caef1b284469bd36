// The throw hook on ELF systems: our definitions of __cxa_throw and
// __cxa_init_primary_exception come first in symbol lookup (the
// executable's definition wins, also for throws inside shared libraries)
// and go on to the next definition: the runtime's, or a sanitizer's that
// forwards to it (dlsym(RTLD_NEXT)).
#include <dlfcn.h>

#include "crash/core/throwhook.h"

namespace {

using namespace quorvel::crash::platform;

template <typename Function>
Function Next(const char* name) noexcept {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace __cxxabiv1 {
extern "C" __cxa_refcounted_exception* __cxa_init_primary_exception(void* object, std::type_info* type,
                                                                    void (*destroy)(void*)) noexcept {
  static const auto runtime = Next<RuntimeInit>("__cxa_init_primary_exception");
  return static_cast<__cxa_refcounted_exception*>(
      InitPrimary(runtime, object, type, destroy, __builtin_return_address(0)));
}
}  // namespace __cxxabiv1

// (The type is std::type_info*; void* is how the compiler itself declares it.)
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  quorvel::crash::Registers registers;
  TakeCalleeSavedRegisters(registers);
  static const auto runtime = Next<RuntimeThrow>("__cxa_throw");
  Throw(runtime, object, type, destroy, registers, __builtin_return_address(0), __builtin_frame_address(0));
}
