#pragma once
// TApdComPort: the serial port the command frames leave by. One-way: it
// writes and never reads. It opens on the first frame (AutoOpen), holds the
// device exclusively with the converter's line settings (1200 baud, 8 data
// bits, no parity, 1 stop bit, no handshake, DTR and RTS raised), queues up
// to OutSize bytes and puts them on the line from a background writer of its
// own, so SendFrame never waits for the line. It also offers the pacing wait
// the color sequence spaces its frames with.
//
// Every public operation is called from one thread (the GUI thread). The
// component calls nothing of the program's from its writer; the output
// queue, under one lock, is the only hand-off. It knows nothing of windows:
// the pacing wait is handed the caller's message processing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sys/clock.h"

namespace quorvel::link {

class TApdComPort final {
public:
  // Settings in force whenever the port is open.
  static constexpr std::int32_t kBaud = 1200;
  static constexpr std::uint16_t kDataBits = 8;
  static constexpr std::uint16_t kStopBits = 1;
  static constexpr std::uint16_t kInSize = 4096;
  static constexpr std::uint16_t kOutSize = 4096;

  // Processes the window messages waiting now; when none is waiting, blocks
  // for at most `timeout` until one arrives, then processes what came.
  using MessagePump = std::function<void(std::chrono::milliseconds timeout)>;

  explicit TApdComPort(const sys::Clock& clock = sys::SystemClock());
  ~TApdComPort();  // closes the port, discarding what is not yet on the line
  TApdComPort(const TApdComPort&) = delete;
  TApdComPort& operator=(const TApdComPort&) = delete;

  // Send frame: while closing, drops the bytes; while closed, opens the port
  // (its failure raised, nothing queued); an empty string queues nothing; a
  // string longer than the free part of the queue raises
  // EOutputBufferTooSmall and queues none of it; otherwise queues it whole.
  void SendFrame(std::string_view frame);

  // True while open or closing.
  bool Open() const;
  // true opens a closed port now (failure raised, Open stays false); true on
  // an open port does nothing. false is accepted and closes, though the
  // program never writes it.
  void SetOpen(bool open);

  std::uint16_t ComNumber() const;
  // Same number: nothing. Closed: recorded. Open: close (unsent bytes
  // dropped), record, reopen at once; a failed reopening is raised and leaves
  // the port closed with the new number recorded.
  void SetComNumber(std::uint16_t com_number);

  // Two seconds in 55 ms ticks: returns at the first check at which the tick
  // is past start + 36 (1981 to 2035 ms), processing messages meanwhile. The
  // pump is asked to block until that moment at most, so an idle wait wakes
  // once, not on every tick; each message it processes is followed by a check.
  void PacingWait(const MessagePump& pump);

  // Bytes waiting in the output queue (not yet taken by the writer).
  std::size_t OutBuffUsed() const;
  // The last frame SendFrame queued for the line (empty before the first),
  // for the crash report's account of what the program was doing.
  const std::string& LastFrame() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The device behind COM n: "\\.\COMn" on Windows, /dev/ttyS(n-1) on Linux.
std::string DeviceName(std::uint16_t com_number);

// Tests point COM n somewhere else (a pseudo-terminal); an empty function
// restores the platform's naming. The program itself never calls this.
void SetDeviceNameForTesting(std::function<std::string(std::uint16_t)> name_of);

}  // namespace quorvel::link
