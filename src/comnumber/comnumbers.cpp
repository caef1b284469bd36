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
    if (::mkdir(state_dir.c_str(), 0755) != 0 && errno != EEXIST) Fail("cannot make", state_dir);
    const std::string path = state_dir + "/com-numbers.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) Fail("cannot open", path);
    while (::flock(fd_, LOCK_EX) != 0) {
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
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string com_text;
    std::string id;
    std::string extra;
    fields >> com_text >> id >> extra;
    int com = 0;
    const bool digits = com_text.size() == 1 && com_text[0] >= '0' + kFirstCom && com_text[0] <= '0' + kLastCom;
    if (digits) com = com_text[0] - '0';
    const bool taken = std::any_of(state.assignments.begin(), state.assignments.end(),
                                   [&](const Assignment& a) { return a.com == com || a.id == id; });
    if (com == 0 || id.empty() || !extra.empty() || id != CleanIdentity(id) || taken) {
      state.problems.push_back(path + ":" + std::to_string(number) + ": line dropped: " +
                               CleanIdentity(line.substr(0, 120)));
      continue;
    }
    state.assignments.push_back({com, id});
  }
  std::sort(state.assignments.begin(), state.assignments.end(),
            [](const Assignment& a, const Assignment& b) { return a.com < b.com; });
  return state;
}

void Write(const std::string& path, const std::vector<Assignment>& assignments) {
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) Fail("cannot write", temp);
  std::string text =
      "# COM numbers of USB serial adapters, given by quorvel-com-number.\n"
      "# <COM number> <adapter identity>\n";
  for (const Assignment& a : assignments) text += std::to_string(a.com) + " " + a.id + "\n";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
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
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    Fail("cannot write", temp);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    Fail("cannot replace", path);
  }
}

}  // namespace

ComNumbers::ComNumbers(Roots roots) : roots_(std::move(roots)) {}

std::vector<int> ComNumbers::BuiltInPorts() const {
  std::vector<int> ports;
  for (int com = kFirstCom; com <= kLastCom; ++com) {
    std::ifstream type(roots_.sys + "/class/tty/ttyS" + std::to_string(com - 1) + "/type");
    int value = 0;
    if (type >> value && value != 0) ports.push_back(com);
  }
  return ports;
}

Outcome ComNumbers::Assign(const std::string& id, int fixed) {
  if (id.empty() || id != CleanIdentity(id)) throw std::runtime_error("no usable adapter identity");
  if (fixed != 0 && (fixed < kFirstCom || fixed > kLastCom)) {
    throw std::runtime_error("COM number " + std::to_string(fixed) + " is not one of 1 to 8");
  }
  Outcome outcome;
  std::unique_ptr<StateLock> lock;
  try {
    lock = std::make_unique<StateLock>(roots_.state);
  } catch (const std::runtime_error&) {
    // Early in boot /var may not be writable yet: a known adapter is still
    // answered; a new one waits for a later event.
    const State state = Read(StatePath());
    const int known = NumberOf(state.assignments, id);
    if (fixed == 0 && known != 0) return {known, {}};
    throw;
  }
  const State state = Read(StatePath());
  Decision decision = Decide(state.assignments, BuiltInPorts(), {id, fixed});
  outcome.com = decision.com;
  outcome.messages = state.problems;
  outcome.messages.insert(outcome.messages.end(), decision.messages.begin(), decision.messages.end());
  // Dropped lines go from the file too.
  if (decision.changed || !state.problems.empty()) Write(StatePath(), decision.assignments);
  return outcome;
}

std::vector<Assignment> ComNumbers::List() const {
  State state = Read(StatePath());
  return state.assignments;
}

bool ComNumbers::Forget(const std::string& id) {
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
