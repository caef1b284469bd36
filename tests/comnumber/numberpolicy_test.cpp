// The numbering rule on its own: assignments in, decision out, no files.

#include "comnumber/numberpolicy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::comnumber {
namespace {

using List = std::vector<Assignment>;

// Each row is one call with nothing carried over between rows, so the known list alone stands for
// what earlier runs gave out. With 3 known and 1, 2 and 4 built in, the lowest number in neither
// list is 5.
TEST(NumberPolicy, DecideTable) {
  struct Case {
    const char* what;
    List known;
    std::vector<int> built_in;
    // The identity, the fixed number (0 for none) and the place, which stays empty here because no
    // row has twins.
    Adapter adapter;
    int com;
    List after;
    const char* message;  // the one message; "" for none
  };
  const Case kCases[] = {
      {"first adapter", {}, {}, {"A", 0, ""}, 1, {{1, "A"}}, "COM1 given to A"},
      {"next free number", {{1, "A"}}, {}, {"B", 0, ""}, 2, {{1, "A"}, {2, "B"}}, "COM2 given to B"},
      {"a known adapter keeps its number", {{1, "A"}, {2, "B"}}, {}, {"B", 0, ""}, 2, {{1, "A"}, {2, "B"}}, ""},
      {"lowest free, below a known one", {{2, "B"}}, {}, {"C", 0, ""}, 1, {{1, "C"}, {2, "B"}}, "COM1 given to C"},
      {"built-in ports are skipped", {{3, "C"}}, {1, 2, 4}, {"A", 0, ""}, 5, {{3, "C"}, {5, "A"}}, "COM5 given to A"},
      {"a known adapter keeps a number a built-in port has", {{1, "A"}}, {1}, {"A", 0, ""}, 1, {{1, "A"}}, ""},
      {"all eight taken",
       {{5, "E"}, {6, "F"}, {7, "G"}, {8, "H"}},
       {1, 2, 3, 4},
       {"I", 0, ""},
       0,
       {{5, "E"}, {6, "F"}, {7, "G"}, {8, "H"}},
       "no COM number for I: COM1 to COM8 are all taken (quorvel-com-number --list shows them, --forget ID "
       "frees one)"},
      {"a fixed number taken from another adapter", {{1, "A"}, {3, "B"}}, {}, {"C", 3, ""}, 3, {{1, "A"}, {3, "C"}},
       "COM3 taken from B for C by a local udev rule"},
      {"a fixed number moves a known adapter", {{1, "A"}}, {}, {"A", 5, ""}, 5, {{5, "A"}}, ""},
      {"a fixed number it has already", {{2, "A"}}, {}, {"A", 2, ""}, 2, {{2, "A"}}, ""},
      {"a fixed number over a built-in port", {}, {1}, {"A", 1, ""}, 1, {{1, "A"}}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Decision d = Decide(c.known, c.built_in, c.adapter);
    EXPECT_EQ(d.com, c.com);
    // The comparison minds the order: a new COM1 must stand before a known COM2, not at the end.
    EXPECT_EQ(d.assignments, c.after);
    // A refusal counts as unchanged too: with all eight taken the number is 0 and the list stays
    // as it was, though there is a message.
    EXPECT_EQ(d.changed, c.after != c.known);
    // The whole list is compared, so a second message or other wording fails. A fixed number that
    // moves A from 1 to 5 changes the list and still says nothing.
    EXPECT_EQ(d.messages, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
}

// Two adapters with one identity (clones sharing a serial number): while
// another adapter plugged in now holds the identity, the one asking is known
// by where it is plugged in and gets a number of its own.
TEST(NumberPolicy, TwinsEachGetTheirOwnNumber) {
  struct Case {
    const char* what;
    List known;
    Adapter adapter;
    // Identities that other adapters plugged in now hold; only the asking adapter's own identity
    // in it makes a difference.
    std::vector<std::string> held_elsewhere;
    std::string id;
    int com;
  };
  // The last two rows differ only in the adapter's fourth value: with true, a fixed number goes to
  // the place P2 even though nothing is held elsewhere; with false, S itself moves from 1 to 8.
  const Case kCases[] = {
      {"the first of two: its serial number", {}, {"S", 0, "P2"}, {}, "S", 1},
      {"the second, the first plugged in: its place", {{1, "S"}}, {"S", 0, "P2"}, {"S"}, "P2", 2},
      {"the second again in that place", {{1, "S"}, {2, "P2"}}, {"S", 0, "P2"}, {"S"}, "P2", 2},
      {"alone again: its serial number's", {{1, "S"}, {2, "P2"}}, {"S", 0, "P2"}, {}, "S", 1},
      {"another identity held elsewhere changes nothing", {{1, "T"}}, {"S", 0, "P2"}, {"T"}, "S", 2},
      {"no place to fall back to", {{1, "S"}}, {"S", 0, ""}, {"S"}, "S", 1},
      {"a twin with a fixed number: its place, alone too", {{1, "S"}}, {"S", 8, "P2", true}, {}, "P2", 8},
      {"a fixed number, the identity not known shared", {{1, "S"}}, {"S", 8, "P2", false}, {}, "S", 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Decision d = Decide(c.known, {}, c.adapter, c.held_elsewhere);
    EXPECT_EQ(d.id, c.id);
    EXPECT_EQ(d.com, c.com);
    // The number must also be filed under the expected identity, or the next run would not find it
    // there.
    EXPECT_EQ(NumberOf(d.assignments, c.id), c.com);
  }
}

}  // namespace
}  // namespace quorvel::comnumber
