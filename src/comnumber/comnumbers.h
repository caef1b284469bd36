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
// Twins (adapters that share a serial number) are remembered in
// <state>/com-twins, one line "<shared identity> <socket identity>" each
// time one of them was known by its USB socket, so that --list can give
// each twin a rule line that matches it alone, and a number a local rule
// fixes for one twin stays with it (see Decide). Best effort: without the
// file twins still get their numbers.
//
// The rule itself is Decide (numberpolicy.h); this class keeps the files.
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

// An assignment as --list shows it.
struct Listing {
  Assignment assignment;
  // For a twin's assignment: the identity the twins share; else empty.
  std::string shared;
  // For a twin's: the USB socket (ID_PATH identity) of the adapter that
  // holds the assignment; empty when no adapter plugged in holds it.
  std::string socket;
  bool operator==(const Listing&) const = default;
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
  // `fallback_id` (its USB socket, also recorded there; see Decide).
  // Without a devpath nothing is recorded.
  Outcome Assign(const std::string& id, int fixed = 0, const std::string& fallback_id = "",
                 const std::string& devpath = "");

  // Every assignment, by number.
  std::vector<Assignment> List() const;

  // Every assignment, by number, with what tells a twin's apart.
  std::vector<Listing> Listings() const;

  // Drops an adapter's assignment; whether it was known.
  bool Forget(const std::string& id);

  // Built-in ports with a UART behind them: their COM numbers are not given.
  std::vector<int> BuiltInPorts() const;

  std::string StatePath() const { return roots_.state + "/com-numbers"; }
  std::string TwinsPath() const { return roots_.state + "/com-twins"; }

private:
  Roots roots_;
};

}  // namespace quorvel::comnumber
