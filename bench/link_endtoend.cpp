// Send frame end to end: from the call to the moment the 6 bytes are
// readable at the pseudo-terminal's master, against a plain write() of the
// same bytes to a second pseudo-terminal set up alike. Between two sends
// the writer thread has gone back to sleep (as between two clicks), so
// send frame's figure includes waking it. Rounds interleaved, order
// alternating.
//   link_endtoend [rounds, default 2000]

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "interleaved.h"
#include "link/apdcomport.h"
#include "link/frames.h"
#include "support/ptypair.h"

namespace {

using Clock = std::chrono::steady_clock;

// Green, second set, trigger on: 6 bytes.
const std::string kFrame = quorvel::link::BuildColorTriggerFrame('G', 1, true);

// Waits until `count` bytes have been read from the master.
void Drain(int master, std::size_t count) {
  char buffer[64];
  std::size_t got = 0;
  while (got < count) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) {
      std::fprintf(stderr, "no bytes at the master\n");
      std::exit(1);
    }
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
}

template <typename Send>
double MicrosToMaster(int master, Send send) {
  const auto t0 = Clock::now();
  send();
  Drain(master, kFrame.size());
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  quorvel::test::PtyPair ours;
  quorvel::test::PtyPair plain;
  quorvel::link::SetDeviceNameForTesting([&](std::uint16_t) { return ours.SlavePath(); });
  quorvel::link::TApdComPort port;
  port.SetOpen(true);
  const int fd = ::open(plain.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return 1;

  std::vector<double> send_us, write_us, ratio;
  for (int r = 0; r < rounds; ++r) {
    double s = 0;
    double w = 0;
    auto by_port = [&] { s = MicrosToMaster(ours.MasterFd(), [&] { port.SendFrame(kFrame); }); };
    auto by_write = [&] {
      w = MicrosToMaster(plain.MasterFd(), [&] {
        if (::write(fd, kFrame.data(), kFrame.size()) != static_cast<ssize_t>(kFrame.size())) std::exit(1);
      });
    };
    if (r % 2 == 0) {
      by_port();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      by_write();
    } else {
      by_write();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      by_port();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    send_us.push_back(s);
    write_us.push_back(w);
    ratio.push_back(s / w);
  }
  ::close(fd);
  std::printf("%d rounds, order alternating; median (25th-75th percentile)\n", rounds);
  quorvel::bench::PrintSummary("send frame, call to bytes at the master", send_us, "us");
  quorvel::bench::PrintSummary("plain write(), call to bytes at the master", write_us, "us");
  quorvel::bench::PrintSummary("ratio send frame / write()", ratio, "x");
  return 0;
}
