#include "app/crash/throwcapture.h"

#include <dlfcn.h>
#include <unwind.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <typeinfo>

namespace quorvel::app::crash {
namespace {

// One record per live thrown object. A record is made at the throw and
// dropped when the runtime destroys the object (our destructor stands in for
// the object's own and forwards to it), so a later exception that happens to
// be made at the same address, without a throw, never finds a stale record.
// When every slot holds a live object, the throw goes unrecorded.
constexpr std::size_t kSlots = 64;

using Destructor = void (*)(void*);

struct Slot {
  const void* object = nullptr;  // nullptr: free
  Destructor destroy = nullptr;  // the object's own destructor, may be null
  ThrowSite site;
};

std::mutex g_mutex;
Slot g_slots[kSlots];
std::atomic<std::uint64_t> g_recorded{0};

struct UnwindState {
  RawStack* out;
  std::uintptr_t start_at;  // drop frames until this return address; 0: keep all
  bool started;
};

_Unwind_Reason_Code OnFrame(_Unwind_Context* context, void* arg) {
  auto* state = static_cast<UnwindState*>(arg);
  const auto ip = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
  if (ip == 0) return _URC_END_OF_STACK;
  if (!state->started) {
    if (ip != state->start_at) return _URC_NO_REASON;
    state->started = true;
  }
  if (state->out->count >= kMaxFrames) return _URC_END_OF_STACK;
  state->out->frames[state->out->count++] = ip;
  return _URC_NO_REASON;
}

// Frames from the one returning to `start_at` outwards; all frames when that
// address is never met (a tail call, say), so that something is kept.
void Unwind(RawStack& out, std::uintptr_t start_at) noexcept {
  UnwindState state{&out, start_at, start_at == 0};
  out.count = 0;
  _Unwind_Backtrace(OnFrame, &state);
  if (!state.started) {
    state.started = true;
    out.count = 0;
    _Unwind_Backtrace(OnFrame, &state);
  }
}

void DestroyRecorded(void* object) {
  Destructor destroy = nullptr;
  {
    std::lock_guard lock(g_mutex);
    for (Slot& slot : g_slots) {
      if (slot.object != object) continue;
      destroy = slot.destroy;
      slot.object = nullptr;
      break;
    }
  }
  // Outside the lock: the destructor may throw and catch on its own.
  if (destroy != nullptr) destroy(object);
}

// Records the throw and returns the destructor to hand to the runtime.
Destructor Record(const void* object, Destructor destroy, const Registers& registers,
                  std::uintptr_t return_address) noexcept {
  ThrowSite site;
  site.registers = registers;
  Unwind(site.stack, return_address);
  std::lock_guard lock(g_mutex);
  for (Slot& slot : g_slots) {
    // The runtime hands every throw a fresh object, so this is only a
    // record whose destruction went unseen: take it over.
    if (slot.object == object) {
      slot.destroy = destroy;
      slot.site = site;
      g_recorded.fetch_add(1, std::memory_order_relaxed);
      return DestroyRecorded;
    }
  }
  for (Slot& slot : g_slots) {
    if (slot.object != nullptr) continue;
    slot.object = object;
    slot.destroy = destroy;
    slot.site = site;
    g_recorded.fetch_add(1, std::memory_order_relaxed);
    return DestroyRecorded;
  }
  return destroy;
}

bool IsRecorded(const void* object) noexcept {
  std::lock_guard lock(g_mutex);
  for (const Slot& slot : g_slots) {
    if (slot.object == object) return true;
  }
  return false;
}

using ThrowFunction = void (*)(void*, void*, void (*)(void*));

ThrowFunction RuntimeThrow() noexcept {
  static const auto real = reinterpret_cast<ThrowFunction>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  return real;
}

// libstdc++'s exception_ptr is one pointer: the thrown object, the same
// pointer __cxa_throw was given.
const void* ObjectOf(const std::exception_ptr& failure) noexcept {
  static_assert(sizeof(std::exception_ptr) == sizeof(void*), "exception_ptr is expected to hold one pointer");
  const void* object = nullptr;
  std::memcpy(&object, &failure, sizeof object);
  return object;
}

}  // namespace

std::optional<ThrowSite> ThrowSiteOf(const std::exception_ptr& failure) noexcept {
  const void* object = ObjectOf(failure);
  if (object == nullptr) return std::nullopt;
  std::lock_guard lock(g_mutex);
  for (const Slot& slot : g_slots) {
    if (slot.object == object) return slot.site;
  }
  return std::nullopt;
}

__attribute__((noinline)) void CaptureStack(RawStack& out) noexcept {
  Unwind(out, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

void CaptureAllFrames(RawStack& out) noexcept { Unwind(out, 0); }

std::uint64_t ThrowsRecorded() noexcept { return g_recorded.load(std::memory_order_relaxed); }

}  // namespace quorvel::app::crash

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
  if (!IsRecorded(object)) {
    Registers registers;  // not taken here: this is no throw
    destroy = Record(object, destroy, registers, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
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
  registers.rsp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) + 16;
#endif
  const auto return_address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  registers.rip = return_address;
  RuntimeThrow()(object, type, Record(object, destroy, registers, return_address));
  __builtin_unreachable();
}
