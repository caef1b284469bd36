// The throw hook on Windows with MinGW's GCC: the linker's --wrap (set in
// CMakeLists.txt) sends every call of __cxa_throw and
// __cxa_init_primary_exception, libstdc++'s own included, to the __wrap_
// functions below, which go on to the runtime's (__real_).
#include "crash/core/throwhook.h"

extern "C" {
[[noreturn]] void __real___cxa_throw(void* object, void* type, void (*destroy)(void*));
void* __real___cxa_init_primary_exception(void* object, std::type_info* type, void (*destroy)(void*)) noexcept;
}

using namespace quorvel::crash::platform;

extern "C" void* __wrap___cxa_init_primary_exception(void* object, std::type_info* type,
                                                     void (*destroy)(void*)) noexcept {
  return InitPrimary(__real___cxa_init_primary_exception, object, type, destroy, __builtin_return_address(0));
}

// (The type is std::type_info*; void* is how the compiler itself declares it.)
extern "C" [[noreturn]] void __wrap___cxa_throw(void* object, void* type, void (*destroy)(void*)) {
  quorvel::crash::Registers registers;
  TakeCalleeSavedRegisters(registers);
  Throw(__real___cxa_throw, object, type, destroy, registers, __builtin_return_address(0),
        __builtin_frame_address(0));
}
