/*
 * Decide works on a copy of the known assignments: it first settles which identity the adapter
 * goes by, then its number, by a fixed number, one already held or a free one, in that order.
 * NumberOf answers the middle case. Sorting and comparing with the input come last, for all three.
 */
#include "comnumber/numberpolicy.h"

#include <algorithm>

namespace quorvel::comnumber {

int NumberOf(const std::vector<Assignment>& assignments, const std::string& id) {
  for (const Assignment& a : assignments) {
    if (a.id == id) return a.com;
  }
  // 0 can mean none because numbers start at kFirstCom, 1.
  return 0;
}

Decision Decide(const std::vector<Assignment>& known, const std::vector<int>& built_in,
                const Adapter& adapter, const std::vector<std::string>& held_elsewhere) {
  Decision decision;
  auto& list = decision.assignments;
  list = known;
  decision.id = adapter.id;
  const bool twin = std::find(held_elsewhere.begin(), held_elsewhere.end(), adapter.id) != held_elsewhere.end();
  const bool fixed_twin = adapter.shared && adapter.fixed != 0;
  // Without a different fallback identity even a twin keeps its own, and so shares the other's
  // number.
  if ((twin || fixed_twin) && !adapter.fallback_id.empty() && adapter.fallback_id != adapter.id) {
    decision.id = adapter.fallback_id;
    decision.messages.push_back(twin ? adapter.id + " is another adapter's, plugged in now: this one is known by " +
                                           adapter.fallback_id
                                     : adapter.id + " is shared by twins: this one, its number fixed by a local "
                                                    "udev rule, is known by " +
                                           adapter.fallback_id);
  }
  const std::string& id = decision.id;
  if (adapter.fixed != 0) {
    const int fixed = adapter.fixed;
    // One pass drops both the adapter's old number and the fixed number's other holder. With 1 for
    // A and 3 for B, A fixed at 3 leaves only 3 for A, and B is left without a number.
    for (auto it = list.begin(); it != list.end();) {
      if (it->id != id && it->com == fixed) {
        decision.messages.push_back("COM" + std::to_string(fixed) + " taken from " + it->id + " for " + id +
                                    " by a local udev rule");
      }
      it = (it->id == id || it->com == fixed) ? list.erase(it) : it + 1;
    }
    list.push_back({fixed, id});
    decision.com = fixed;
  } else if (const int own = NumberOf(list, id); own != 0) {
    decision.com = own;
  } else {
    // With COM1 held and COM2 built in, this gives 3.
    for (int com = kFirstCom; com <= kLastCom && decision.com == 0; ++com) {
      const bool held = std::any_of(list.begin(), list.end(), [&](const Assignment& a) { return a.com == com; });
      const bool port = std::find(built_in.begin(), built_in.end(), com) != built_in.end();
      if (!held && !port) decision.com = com;
    }
    if (decision.com == 0) {
      decision.messages.push_back("no COM number for " + id +
                                  ": COM1 to COM8 are all taken (quorvel-com-number --list shows them, "
                                  "--forget ID frees one)");
    } else {
      list.push_back({decision.com, id});
      decision.messages.push_back("COM" + std::to_string(decision.com) + " given to " + id);
    }
  }
  std::sort(list.begin(), list.end(), [](const Assignment& a, const Assignment& b) { return a.com < b.com; });
  // Needs `known` in number order, or sorting alone would count as a change. A fixed number erased
  // and added again unchanged does not.
  decision.changed = list != known;
  return decision;
}

}  // namespace quorvel::comnumber
