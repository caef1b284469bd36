#pragma once
// The rule by which an adapter gets its COM number, apart from where the
// assignments are kept: given the assignments known now, the numbers the
// built-in ports take and the adapter asking, Decide says the adapter's
// number, the assignments afterwards and what to tell the journal. It reads
// and writes nothing; ComNumbers does the locking and the file.
//
// A known adapter keeps its number; a new one gets the lowest number that no
// known adapter holds and no built-in port takes, or none when all eight are
// taken. A fixed number (the technician's udev rule) becomes the adapter's,
// taken from whichever other adapter had it.
//
// Two adapters may share an identity (cheap clones share a serial number).
// When the one asking has an identity another adapter plugged in now holds,
// it is known by its fallback identity (where it is plugged in) instead, so
// each gets its own number. One of such twins whose number a local rule
// fixes (by its USB socket) is known by its fallback identity even alone,
// so the number stays with that socket and the shared identity's with the
// other twin, in whatever order they are plugged in.

#include <string>
#include <vector>

namespace quorvel::comnumber {

constexpr int kFirstCom = 1;
constexpr int kLastCom = 8;

struct Assignment {
  int com = 0;
  std::string id;
  bool operator==(const Assignment&) const = default;
};

// The adapter asking for its number.
struct Adapter {
  std::string id;
  int fixed = 0;            // 1 to 8 from a local udev rule; 0: none
  std::string fallback_id;  // by where it is plugged in; empty: none
  bool shared = false;      // `id` is known to be shared by twins
};

struct Decision {
  std::string id;                       // the identity the adapter is known by
  int com = 0;                          // 0: no number for this adapter
  std::vector<Assignment> assignments;  // afterwards, by number
  bool changed = false;                 // assignments differ from those known
  std::vector<std::string> messages;    // for the journal, in order
};

// `known` holds at most one assignment per number and per identity, by
// number; `built_in` the numbers of built-in ports with a UART behind them;
// `held_elsewhere` the identities of the other adapters plugged in now.
Decision Decide(const std::vector<Assignment>& known, const std::vector<int>& built_in,
                const Adapter& adapter, const std::vector<std::string>& held_elsewhere = {});

// The number `id` holds in `assignments`; 0 when none.
int NumberOf(const std::vector<Assignment>& assignments, const std::string& id);

}  // namespace quorvel::comnumber
