// Send frame on an open port against a plain write() of the same 6 bytes to
// the same pseudo-terminal. A reader drains the master all the while, so
// neither side ever waits for room.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "link/apdcomport.h"
#include "link/frames.h"
#include "support/ptypair.h"

namespace {

using quorvel::link::TApdComPort;

class DrainedPty {
public:
  DrainedPty() {
    quorvel::link::SetDeviceNameForTesting([this](std::uint16_t) { return pty_.SlavePath(); });
    reader_ = std::thread([this] {
      while (!stop_.load(std::memory_order_relaxed)) {
        benchmark::DoNotOptimize(pty_.Read(1 << 16, std::chrono::milliseconds(20)));
      }
    });
  }
  ~DrainedPty() {
    stop_ = true;
    reader_.join();
  }
  const std::string& SlavePath() const { return pty_.SlavePath(); }

private:
  quorvel::test::PtyPair pty_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

DrainedPty& Pty() {
  static DrainedPty pty;
  return pty;
}

// Green, second set, trigger on: 6 bytes.
const std::string kFrame = quorvel::link::BuildColorTriggerFrame('G', 1, true);

void BM_SendFrame(benchmark::State& state) {
  Pty();
  TApdComPort port;
  port.SetOpen(true);
  // Queueing a frame is far quicker than the writer's write() to the pty,
  // so the queue is let drain, untimed, before it could fill.
  const std::size_t frames_per_fill = TApdComPort::kOutSize / kFrame.size();
  std::size_t queued = 0;
  for (auto _ : state) {
    port.SendFrame(kFrame);
    if (++queued == frames_per_fill) {
      state.PauseTiming();
      while (port.OutBuffUsed() > 0) std::this_thread::yield();
      queued = 0;
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrame.size()));
}
BENCHMARK(BM_SendFrame)->Repetitions(10)->ReportAggregatesOnly(true)->UseRealTime();

// The case of a click: one frame into the queue of a writer that sleeps,
// so send frame also wakes it.
void BM_SendFrameWakingTheWriter(benchmark::State& state) {
  Pty();
  TApdComPort port;
  port.SetOpen(true);
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto start = Clock::now();
    port.SendFrame(kFrame);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    while (port.OutBuffUsed() > 0) std::this_thread::yield();
    // Time for the writer's write() to end and for it to wait again.
    const auto until = Clock::now() + std::chrono::microseconds(50);
    while (Clock::now() < until) {
    }
  }
}
BENCHMARK(BM_SendFrameWakingTheWriter)->Repetitions(10)->ReportAggregatesOnly(true)->UseManualTime();

void BM_PlainWrite(benchmark::State& state) {
  const int fd = ::open(Pty().SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("cannot open the pty");
    return;
  }
  for (auto _ : state) {
    if (::write(fd, kFrame.data(), kFrame.size()) != static_cast<ssize_t>(kFrame.size())) {
      state.SkipWithError("short write");
      break;
    }
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrame.size()));
}
BENCHMARK(BM_PlainWrite)->Repetitions(10)->ReportAggregatesOnly(true)->UseRealTime();

// The same for a plain write(): one frame to a pty whose reader sleeps.
void BM_PlainWriteWakingTheReader(benchmark::State& state) {
  const int fd = ::open(Pty().SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("cannot open the pty");
    return;
  }
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (::write(fd, kFrame.data(), kFrame.size()) != static_cast<ssize_t>(kFrame.size())) {
      state.SkipWithError("short write");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    const auto until = Clock::now() + std::chrono::microseconds(50);
    while (Clock::now() < until) {
    }
  }
  ::close(fd);
}
BENCHMARK(BM_PlainWriteWakingTheReader)->Repetitions(10)->ReportAggregatesOnly(true)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
