// The part of TApdComPort that is the same on every system: the three
// states, the output queue and its lock, the background writer, the order of
// opening and closing, and the pacing wait. The device itself is reached
// only through the backend functions of serialbackend.h.

#include "link/apdcomport.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "link/apdexception.h"
#include "link/serialbackend.h"
#include "sys/exception.h"
#include "sys/programthread.h"

namespace quorvel::link {
namespace {

// The tick timer of the pacing wait: 55 ms ticks of the millisecond clock,
// seconds turned into ticks as seconds * 1675 / 92.
constexpr std::uint64_t kTickMs = 55;
constexpr std::uint64_t kPacingSeconds = 2;
constexpr std::uint64_t kPacingTicks = kPacingSeconds * 1675 / 92;
static_assert(kPacingTicks == 36, "two seconds are 36 ticks");

std::mutex g_name_mutex;
std::function<std::string(std::uint16_t)> g_name_of;

}  // namespace

std::string DeviceName(std::uint16_t com_number) {
  std::function<std::string(std::uint16_t)> name_of;
  {
    std::lock_guard lock(g_name_mutex);
    name_of = g_name_of;
  }
  if (name_of) return name_of(com_number);
  return detail::PlatformDeviceName(com_number);
}

void SetDeviceNameForTesting(std::function<std::string(std::uint16_t)> name_of) {
  std::lock_guard lock(g_name_mutex);
  g_name_of = std::move(name_of);
}

// State, number and device belong to the caller's thread. The queue and the
// stop flag are shared with the writer and live under `mutex`.
struct TApdComPort::Impl {
  enum class State { Closed, Open, Closing };

  explicit Impl(const sys::Clock& c) : clock(c) {}

  void OpenPort();
  void ClosePort() noexcept;
  void WriterBody();

  const sys::Clock& clock;
  State state = State::Closed;
  std::uint16_t com_number = 1;
  detail::Device* device = nullptr;
  std::thread writer;

  std::mutex mutex;
  std::condition_variable wake;
  std::string queue;         // under mutex; never holds more than kOutSize
  bool stop = false;         // under mutex
  bool writer_idle = false;  // under mutex: the writer waits on `wake`
  std::string last_frame;    // caller's thread
};

void TApdComPort::Impl::OpenPort() {
  // The device first: its failure is the one the caller sees.
  detail::Device* opened = detail::OpenDevice(DeviceName(com_number));
  try {
    std::string fresh;
    fresh.reserve(kOutSize);
    {
      std::lock_guard lock(mutex);
      queue = std::move(fresh);
      stop = false;
      writer_idle = false;
    }
    device = opened;
    writer = sys::StartProgramThread([this] { WriterBody(); });
  } catch (const std::bad_alloc&) {
    device = nullptr;
    detail::CloseDevice(opened);
    throw sys::EOutOfMemory();
  } catch (const std::system_error&) {
    // No thread to be had.
    device = nullptr;
    detail::CloseDevice(opened);
    throw EAPDException(0, "Apro exception");
  }
  state = State::Open;
}

void TApdComPort::Impl::ClosePort() noexcept {
  state = State::Closing;
  {
    std::lock_guard lock(mutex);
    queue.clear();
    stop = true;
  }
  wake.notify_one();
  detail::Interrupt(*device);
  // Output and input the driver holds, a write in flight included.
  detail::Purge(*device);
  // The writer ends within a write call's time; nothing is dispatched while
  // waiting for it, so no command can run (and have its frame dropped)
  // while the port is closing.
  writer.join();
  // Again, for what the writer may have handed the driver in its last moment.
  detail::Purge(*device);
  detail::CloseDevice(device);
  device = nullptr;
  state = State::Closed;
}

void TApdComPort::Impl::WriterBody() {
  std::string batch;
  batch.reserve(kOutSize);
  for (;;) {
    {
      std::unique_lock lock(mutex);
      writer_idle = true;
      wake.wait(lock, [this] { return stop || !queue.empty(); });
      writer_idle = false;
      if (stop) return;
      // All of it at once: the whole capacity is free again.
      batch.swap(queue);
    }
    // A failed write (the device gone) ends transmission on this port
    // without a word; SendFrame fills the queue until it is full.
    if (!detail::WriteAll(*device, batch.data(), batch.size())) return;
    batch.clear();
  }
}

TApdComPort::TApdComPort(const sys::Clock& clock) : impl_(std::make_unique<Impl>(clock)) {}

TApdComPort::~TApdComPort() {
  if (impl_->state != Impl::State::Closed) impl_->ClosePort();
}

void TApdComPort::SendFrame(std::string_view frame) {
  Impl& p = *impl_;
  if (p.state == Impl::State::Closing) return;
  if (p.state == Impl::State::Closed) p.OpenPort();
  if (frame.empty()) return;
  bool wake_writer = false;
  {
    std::lock_guard lock(p.mutex);
    if (frame.size() > kOutSize - p.queue.size()) throw EOutputBufferTooSmall();
    p.queue.append(frame);
    wake_writer = p.writer_idle;
  }
  try {
    p.last_frame.assign(frame);
  } catch (const std::bad_alloc&) {
    // Only the report's account of it is lost; the frame is queued.
    p.last_frame.clear();
  }
  // A busy writer looks at the queue again when its write is done.
  if (wake_writer) p.wake.notify_one();
}

bool TApdComPort::Open() const { return impl_->state != Impl::State::Closed; }

void TApdComPort::SetOpen(bool open) {
  if (open == Open()) return;
  if (open) {
    impl_->OpenPort();
    return;
  }
  impl_->ClosePort();
}

std::uint16_t TApdComPort::ComNumber() const { return impl_->com_number; }

void TApdComPort::SetComNumber(std::uint16_t com_number) {
  Impl& p = *impl_;
  if (com_number == p.com_number) return;
  const bool reopen = p.state == Impl::State::Open;
  if (reopen) p.ClosePort();
  p.com_number = com_number;
  if (reopen) p.OpenPort();
}

void TApdComPort::PacingWait(const MessagePump& pump) {
  const sys::Clock& clock = impl_->clock;
  const std::uint64_t expiry_tick = clock.NowMs() / kTickMs + kPacingTicks;
  for (;;) {
    const std::uint64_t now = clock.NowMs();
    const std::uint64_t tick = now / kTickMs;
    if (tick > expiry_tick) return;
    // Nothing but the clock passing the expiry tick ends the wait, so the
    // pump may block until that moment, or until a message comes; a check
    // on every tick boundary would see the same outcome each time.
    pump(std::chrono::milliseconds((expiry_tick + 1) * kTickMs - now));
  }
}

std::size_t TApdComPort::OutBuffUsed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->queue.size();
}

const std::string& TApdComPort::LastFrame() const { return impl_->last_frame; }

}  // namespace quorvel::link
