#pragma once
// ComNumbers: the COM numbers (1 to 8) that USB serial adapters keep, the
// way Windows gives them. An adapter is known by its identity (see
// adapteridentity.h) and keeps its number across replugs and reboots; a new
// one gets the lowest number that no known adapter holds and no built-in
// port with a UART behind it takes (<sys>/class/tty/ttyS<n-1>/type not 0;
// sysfs is only read, no device is opened). With all eight taken it gets
// none.
//
// The assignments are one small text file, <state>/com-numbers, one line
// "<number> <identity>" per adapter; every change happens under an
// exclusive flock of <state>/com-numbers.lock and replaces the file whole
// (written beside it, then renamed), so concurrent runs for several
// adapters plugged at once never give one number twice and a crash never
// leaves half a file. Lines that do not parse (a damaged file), and a last
// line without its newline (a file cut short), are dropped and said so in
// one message; the rest is kept.
//
// The rule itself is Decide (numberpolicy.h); this class keeps the file.
// It makes no links: the udev rule does, from the number printed.

#include <string>
#include <vector>

#include "comnumber/numberpolicy.h"

namespace quorvel::comnumber {

struct Roots {
  std::string sys = "/sys";
  std::string state = "/var/lib/quorvel";
  // Which adapter holds which identity while plugged in (gone at boot).
  std::string run = "/run/quorvel";
};

struct Outcome {
  int com = 0;                        // 0: no number for this adapter
  std::string id;                     // the identity it is known by
  std::vector<std::string> messages;  // for the journal, in order
};

class ComNumbers final {
public:
  explicit ComNumbers(Roots roots);

  // The adapter's number: its own when known, else the lowest free one,
  // recorded. `fixed` (1 to 8), the technician's own choice from a udev
  // rule, is recorded as the adapter's number and taken from whichever
  // other adapter had it. Throws std::runtime_error when the state cannot
  // be read or written (a known adapter is still answered from a state
  // that can only be read).
  //
  // `devpath` (udev's DEVPATH, under <sys>) is the adapter's device: the
  // identity it is given is recorded against it in <run>/com-present, and
  // an identity recorded there against another device that is still
  // plugged in is held elsewhere, so this adapter is known by
  // `fallback_id` (see Decide). Without a devpath nothing is recorded.
  Outcome Assign(const std::string& id, int fixed = 0, const std::string& fallback_id = "",
                 const std::string& devpath = "");

  // Every assignment, by number.
  std::vector<Assignment> List() const;

  // Drops an adapter's assignment; whether it was known.
  bool Forget(const std::string& id);

  // Built-in ports with a UART behind them: their COM numbers are not given.
  std::vector<int> BuiltInPorts() const;

  std::string StatePath() const { return roots_.state + "/com-numbers"; }

private:
  Roots roots_;
};

}  // namespace quorvel::comnumber
