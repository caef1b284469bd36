#include "crash/core/throwcapture.h"

#include <atomic>
#include <mutex>

#include "crash/core/throwhook.h"

namespace quorvel::crash {
namespace {

// One record per live thrown object. A record is made at the throw and
// dropped when the runtime destroys the object (our destructor stands in for
// the object's own and forwards to it), so a later exception that happens to
// be made at the same address, without a throw, never finds a stale record.
// When every slot holds a live object, the throw goes unrecorded.
constexpr std::size_t kSlots = 64;

using Destructor = ObjectDestructor;

struct Slot {
  const void* object = nullptr;  // nullptr: free
  Destructor destroy = nullptr;  // the object's own destructor, may be null
  ThrowSite site;
};

std::mutex g_mutex;
Slot g_slots[kSlots];
std::atomic<std::uint64_t> g_recorded{0};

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

}  // namespace

Destructor RecordThrow(const void* object, Destructor destroy, const Registers& registers,
                       std::uintptr_t return_address) noexcept {
  ThrowSite site;
  site.registers = registers;
  platform::CaptureFrames(site.stack, return_address);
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

bool IsThrowRecorded(const void* object) noexcept {
  std::lock_guard lock(g_mutex);
  for (const Slot& slot : g_slots) {
    if (slot.object == object) return true;
  }
  return false;
}

std::optional<ThrowSite> ThrowSiteOf(const std::exception_ptr& failure) noexcept {
  const void* object = platform::ThrownObject(failure);
  if (object == nullptr) return std::nullopt;
  std::lock_guard lock(g_mutex);
  for (const Slot& slot : g_slots) {
    if (slot.object == object) return slot.site;
  }
  return std::nullopt;
}

__attribute__((noinline)) void CaptureStack(RawStack& out) noexcept {
  platform::CaptureFrames(out, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

void CaptureAllFrames(RawStack& out) noexcept { platform::CaptureFrames(out, 0); }

std::uint64_t ThrowsRecorded() noexcept { return g_recorded.load(std::memory_order_relaxed); }

}  // namespace quorvel::crash
