/*
 * Gives adapters their numbers and keeps them in small text files that several runs may use at the
 * same moment. Assign takes the lock, reads the assignments, the known twins and the adapters now
 * present, lets Decide choose, and writes back what changed. Forget changes the assignments under
 * the same lock, while the listings read without it and rely on files being replaced by rename.
 * The writers use fixed temporary names, so they must be called with the lock held.
 */
#include "comnumber/comnumbers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "comnumber/adapteridentity.h"
#include "comnumber/numberpolicy.h"

namespace quorvel::comnumber {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// The exclusive lock of the state, held while this object lives.
class StateLock final {
public:
  explicit StateLock(const std::string& state_dir) {
    // Makes only the last directory of the path, so its parent must exist; a directory that is
    // already there is the normal case.
    if (::mkdir(state_dir.c_str(), 0755) != 0 && errno != EEXIST) Fail("cannot make", state_dir);
    // The lock has a file of its own because com-numbers is replaced by rename: a flock on that
    // file would stay with the old one, and another run could lock the new one at the same time.
    const std::string path = state_dir + "/com-numbers.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) Fail("cannot open", path);
    while (::flock(fd_, LOCK_EX) != 0) {
      // A signal only restarts the wait. On any other error the descriptor is closed by hand,
      // since the destructor does not run for an object whose constructor throws.
      if (errno != EINTR) {
        ::close(fd_);
        Fail("cannot lock", path);
      }
    }
  }
  ~StateLock() { ::close(fd_); }  // also unlocks
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

private:
  int fd_ = -1;
};

struct State {
  std::vector<Assignment> assignments;  // by number
  std::vector<std::string> problems;
};

// Keeps the good lines and returns what went wrong as messages instead of throwing. A file that
// does not exist yet is an ordinary empty state and gives no message.
State Read(const std::string& path) {
  State state;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) state.problems.push_back("cannot read " + path + ": " + std::strerror(errno));
    return state;
  }
  std::ifstream in(path);
  if (!in) {
    state.problems.push_back("cannot read " + path);
    return state;
  }
  // Damaged lines are dropped and told in one message per reading, naming
  // the first few: a file of junk is one journal entry, not one a line.
  constexpr int kNamed = 3;
  std::string dropped;
  int dropped_count = 0;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Comments and blank lines count too, so the number in a message matches the line in the file.
    ++number;
    // Every line is written whole with its newline: one without is the end
    // of a file cut short, and its identity may be cut too.
    const bool whole = !in.eof();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string com_text;
    std::string id;
    std::string extra;
    fields >> com_text >> id >> extra;
    int com = 0;
    // Takes a single digit from 1 to 8; "0", "9" and "03" leave com at 0, which the check below
    // refuses.
    const bool digits = com_text.size() == 1 && com_text[0] >= '0' + kFirstCom && com_text[0] <= '0' + kLastCom;
    if (digits) com = com_text[0] - '0';
    // The first line wins: after "3 A", both "3 B" and "5 A" are dropped, so numbers and
    // identities stay unique.
    const bool taken = std::any_of(state.assignments.begin(), state.assignments.end(),
                                   [&](const Assignment& a) { return a.com == com || a.id == id; });
    if (!whole || com == 0 || id.empty() || !extra.empty() || id != CleanIdentity(id) || taken) {
      if (++dropped_count <= kNamed) {
        if (!dropped.empty()) dropped += "; ";
        // Shortened to 120 bytes and cleaned, so that a junk line brings neither endless text nor
        // control characters into the message.
        dropped += path + ":" + std::to_string(number) + ": line dropped: " + CleanIdentity(line.substr(0, 120));
      }
      continue;
    }
    state.assignments.push_back({com, id});
  }
  // With five damaged lines, three are named and this adds "and 2 more".
  if (dropped_count > kNamed) {
    dropped += "; and " + std::to_string(dropped_count - kNamed) + " more damaged lines dropped";
  }
  if (dropped_count > 0) state.problems.push_back(dropped);
  std::sort(state.assignments.begin(), state.assignments.end(),
            [](const Assignment& a, const Assignment& b) { return a.com < b.com; });
  return state;
}

// Replaces the file at `path` whole with `text` (written beside it, then
// renamed).
void WriteText(const std::string& path, const std::string& text) {
  // Beside the target means on the same file system, where rename swaps the file in one step and a
  // reader sees either the old text or the new.
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) Fail("cannot write", temp);
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // One call may take only part of the text; the pointer and the count move on by what was
    // taken, and the loop sends the rest.
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      Fail("cannot write", temp);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data has to reach the disk before the rename, or a power cut could leave the final name on
  // an empty or partial file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    Fail("cannot write", temp);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    Fail("cannot replace", path);
  }
}

void Write(const std::string& path, const std::vector<Assignment>& assignments) {
  std::string text =
      "# COM numbers of USB serial adapters, given by quorvel-com-number.\n"
      "# <COM number> <adapter identity>\n";
  // The newline after each entry matters: Read drops a last line that lacks it.
  for (const Assignment& a : assignments) text += std::to_string(a.com) + " " + a.id + "\n";
  WriteText(path, text);
}

// <state>/com-twins: "<shared identity> <socket identity>" for each twin
// that was known by its socket. Lines that do not parse are passed over.
using Twins = std::vector<std::pair<std::string, std::string>>;

Twins ReadTwins(const std::string& path) {
  Twins twins;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string shared;
    std::string socket;
    std::string extra;
    fields >> shared >> socket >> extra;
    if (socket.empty() || !extra.empty()) continue;
    twins.emplace_back(shared, socket);
  }
  return twins;
}

void WriteTwins(const std::string& path, const Twins& twins) {
  std::string text =
      "# USB serial adapters that share a serial number, seen by quorvel-com-number.\n"
      "# <shared identity> <identity of one by its USB socket>\n";
  for (const auto& [shared, socket] : twins) text += shared + " " + socket + "\n";
  WriteText(path, text);
}

// <run>/com-present: "<identity> <devpath> [<socket identity>]" for each
// adapter given a number since boot. An entry whose device is gone from
// sysfs is dropped when read.
struct Present {
  std::string id;
  // Starts with '/' and is appended to the sys root to test whether the device still exists.
  std::string devpath;
  std::string socket;  // empty: none known
};
struct Presence {
  std::vector<Present> entries;
};

Presence ReadPresence(const Roots& roots) {
  Presence presence;
  std::ifstream in(roots.run + "/com-present");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Present entry;
    // A line of two fields is valid and leaves the socket empty.
    fields >> entry.id >> entry.devpath >> entry.socket;
    struct stat st {};
    if (!entry.id.empty() && entry.devpath.starts_with('/') &&
        ::stat((roots.sys + entry.devpath).c_str(), &st) == 0) {
      presence.entries.push_back(entry);
    }
  }
  return presence;
}

// Best effort: without the record, twins are told apart no more, nothing else.
void WritePresence(const Roots& roots, const Presence& presence) {
  if (::mkdir(roots.run.c_str(), 0755) != 0 && errno != EEXIST) return;
  const std::string path = roots.run + "/com-present";
  const std::string temp = path + ".new";
  {
    // The inner block ends before the rename, so the stream has been flushed and closed by then.
    std::ofstream out(temp, std::ios::trunc);
    for (const Present& e : presence.entries) {
      out << e.id << ' ' << e.devpath << (e.socket.empty() ? "" : " ") << e.socket << '\n';
    }
    if (!out) {
      ::unlink(temp.c_str());
      return;
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

}  // namespace

ComNumbers::ComNumbers(Roots roots) : roots_(std::move(roots)) {}

// COM n is ttyS(n-1), so COM3 reads ttyS2/type. A type file that is missing or holds no number
// counts as no port, just like a 0.
std::vector<int> ComNumbers::BuiltInPorts() const {
  std::vector<int> ports;
  for (int com = kFirstCom; com <= kLastCom; ++com) {
    std::ifstream type(roots_.sys + "/class/tty/ttyS" + std::to_string(com - 1) + "/type");
    int value = 0;
    if (type >> value && value != 0) ports.push_back(com);
  }
  return ports;
}

// Everything from reading the files to recording the device happens under one lock, so two
// adapters plugged in together are decided one after the other, the second seeing what the first
// was given.
Outcome ComNumbers::Assign(const std::string& id, int fixed, const std::string& fallback_id,
                           const std::string& devpath) {
  // The identity becomes one field of a line split at white space, so one that is not clean could
  // not be read back.
  if (id.empty() || id != CleanIdentity(id)) throw std::runtime_error("no usable adapter identity");
  if (fixed != 0 && (fixed < kFirstCom || fixed > kLastCom)) {
    throw std::runtime_error("COM number " + std::to_string(fixed) + " is not one of 1 to 8");
  }
  // Declared outside the try block so that the lock lasts until the method returns.
  std::unique_ptr<StateLock> lock;
  try {
    lock = std::make_unique<StateLock>(roots_.state);
  } catch (const std::runtime_error&) {
    // Early in boot /var may not be writable yet: a known adapter is still
    // answered; a new one waits for a later event.
    const State state = Read(StatePath());
    const int known = NumberOf(state.assignments, id);
    // A fixed number has to be recorded, which cannot be done without the lock, so only a plain
    // request for a known adapter is answered here; otherwise the lock's own error is passed on.
    if (fixed == 0 && known != 0) return {known, id, {}};
    throw;
  }
  const State state = Read(StatePath());
  Presence presence;
  std::vector<std::string> held_elsewhere;
  if (!devpath.empty()) {
    presence = ReadPresence(roots_);
    // The device's own earlier entry goes first: a repeated event for the same device would
    // otherwise find its identity held elsewhere and treat the adapter as a twin of itself.
    std::erase_if(presence.entries, [&](const Present& entry) { return entry.devpath == devpath; });
    for (const Present& entry : presence.entries) held_elsewhere.push_back(entry.id);
  }
  // A fallback that is not clean is treated as none, for it would go into the same space-separated
  // files.
  const std::string fallback = fallback_id == CleanIdentity(fallback_id) ? fallback_id : std::string();
  Twins twins = ReadTwins(TwinsPath());
  const bool shared = std::any_of(twins.begin(), twins.end(), [&](const auto& twin) { return twin.first == id; });
  Decision decision = Decide(state.assignments, BuiltInPorts(), {id, fixed, fallback, shared}, held_elsewhere);
  Outcome outcome;
  outcome.com = decision.com;
  outcome.id = decision.id;
  outcome.messages = state.problems;
  outcome.messages.insert(outcome.messages.end(), decision.messages.begin(), decision.messages.end());
  // Dropped lines go from the file too.
  if (decision.changed || !state.problems.empty()) Write(StatePath(), decision.assignments);
  // A twin known by its socket: remembered for --list and for a fixed number.
  const std::pair<std::string, std::string> twin{id, decision.id};
  // An identity other than the one asked for means the adapter is known by its socket; the pair is
  // added once, however often it is plugged in.
  if (decision.id != id && std::find(twins.begin(), twins.end(), twin) == twins.end()) {
    twins.push_back(twin);
    try {
      WriteTwins(TwinsPath(), twins);
    } catch (const std::runtime_error& e) {
      // The number is already settled by now, so a failure here only adds a message.
      outcome.messages.push_back(e.what());
    }
  }
  if (!devpath.empty()) {
    // Recorded under the identity that was decided, not the one asked for, so that a later adapter
    // is compared with what this one really holds.
    presence.entries.push_back({decision.id, devpath, fallback});
    WritePresence(roots_, presence);
  }
  return outcome;
}

std::vector<Assignment> ComNumbers::List() const {
  State state = Read(StatePath());
  return state.assignments;
}

std::vector<Listing> ComNumbers::Listings() const {
  const Twins twins = ReadTwins(TwinsPath());
  const Presence presence = ReadPresence(roots_);
  std::vector<Listing> listings;
  for (const Assignment& a : List()) {
    Listing listing{a, {}, {}};
    // A twin's assignment comes in two forms. Here it is stored under the socket identity, which
    // is itself the socket to show, and the pair supplies the shared one.
    const auto by_socket =
        std::find_if(twins.begin(), twins.end(), [&](const auto& twin) { return twin.second == a.id; });
    if (by_socket != twins.end()) {
      listing.shared = by_socket->first;
      listing.socket = a.id;
    } else if (std::any_of(twins.begin(), twins.end(), [&](const auto& twin) { return twin.first == a.id; })) {
      // Here it is stored under the shared identity, so the socket has to come from the adapter
      // now holding it; with none present it stays empty.
      listing.shared = a.id;
      const auto holder = std::find_if(presence.entries.begin(), presence.entries.end(),
                                       [&](const Present& entry) { return entry.id == a.id; });
      if (holder != presence.entries.end()) listing.socket = holder->socket;
    }
    listings.push_back(listing);
  }
  return listings;
}

bool ComNumbers::Forget(const std::string& id) {
  // Held across reading, erasing and writing, so that a number given by another run in between is
  // not lost. An unknown identity returns false and leaves the file as it was.
  StateLock lock(roots_.state);
  State state = Read(StatePath());
  auto& list = state.assignments;
  const auto it = std::find_if(list.begin(), list.end(), [&](const Assignment& a) { return a.id == id; });
  if (it == list.end()) return false;
  list.erase(it);
  Write(StatePath(), list);
  return true;
}

}  // namespace quorvel::comnumber
