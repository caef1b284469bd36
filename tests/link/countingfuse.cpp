/*
 * Mounts a FUSE file system and serves it from one thread, which reads each request from
 * /dev/fuse, switches on its opcode and replies where a reply is due. The caller names a thread
 * through an atomic, and the server compares attribute requests against it to raise the count. A
 * failed open or mount leaves fd_ at -1; then no thread runs and the destructor does nothing.
 */
#include "countingfuse.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "childprocess.h"

namespace quorvel::link::testing {
namespace {

constexpr std::uint64_t kRoot = FUSE_ROOT_ID;
constexpr std::uint64_t kFile = 2;

// Header and body go out in one write, as the kernel takes each write as one whole reply, matched
// to its request by `unique`. The error travels negated: ENOENT with no body is 16 bytes carrying
// -2.
void Reply(int fd, const fuse_in_header& in, int error, const void* body, std::size_t size) {
  fuse_out_header out{};
  out.len = static_cast<std::uint32_t>(sizeof out + size);
  out.error = -error;
  out.unique = in.unique;
  std::vector<char> message(sizeof out + size);
  std::memcpy(message.data(), &out, sizeof out);
  if (size > 0) std::memcpy(message.data() + sizeof out, body, size);
  [[maybe_unused]] const ssize_t n = ::write(fd, message.data(), message.size());
}

fuse_attr AttrOf(std::uint64_t node) {
  fuse_attr attr{};
  attr.ino = node;
  attr.mode = node == kRoot ? (S_IFDIR | 0755) : (S_IFREG | 0644);
  attr.nlink = node == kRoot ? 2 : 1;
  return attr;
}

}  // namespace

CountingFuse::CountingFuse(std::string mountpoint) : mountpoint_(std::move(mountpoint)) {
  ::mkdir(mountpoint_.c_str(), 0755);
  fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return;
  // rootmode is octal, 40000 being S_IFDIR, and has to agree with the directory type AttrOf gives
  // the root. allow_other lets users other than the mounting one in.
  const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
  if (::mount("quorvel-test", mountpoint_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  server_ = std::thread([this] { Serve(); });
}

CountingFuse::~CountingFuse() {
  if (fd_ < 0) return;
  // Set before the join, so that Serve ends at its next turn even if the unmount does not wake it.
  // The descriptor is closed last because the thread still polls it.
  stop_ = true;
  ::umount2(mountpoint_.c_str(), MNT_DETACH);
  server_.join();
  ::close(fd_);
}

void CountingFuse::Serve() {
  std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 65536);
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 50 ms timeout bounds how long a set stop_ goes unnoticed while no request comes.
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
      return;  // unmounted
    }
    fuse_in_header in{};
    std::memcpy(&in, buffer.data(), sizeof in);
    const char* body = buffer.data() + sizeof in;
    switch (in.opcode) {
      case FUSE_INIT: {
        fuse_init_in init{};
        // Copies no more than was received; fields a shorter request lacks stay zero.
        std::memcpy(&init, body, std::min(sizeof init, static_cast<std::size_t>(n) - sizeof in));
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = FUSE_KERNEL_MINOR_VERSION;
        out.max_readahead = init.max_readahead;
        out.max_background = 16;
        out.congestion_threshold = 12;
        out.max_write = 4096;
        Reply(fd_, in, 0, &out, sizeof out);
        break;
      }
      case FUSE_LOOKUP: {
        if (in.nodeid != kRoot || std::strcmp(body, "file") != 0) {
          Reply(fd_, in, ENOENT, nullptr, 0);
          break;
        }
        fuse_entry_out out{};
        out.nodeid = kFile;
        out.generation = 1;
        out.attr = AttrOf(kFile);  // valid for no time: every look asks again
        Reply(fd_, in, 0, &out, sizeof out);
        break;
      }
      case FUSE_GETATTR: {
        // The pid in a FUSE header is the id of the calling thread, so it compares with a tid.
        // While counted_tid_ is 0 nothing counts.
        if (counted_tid_ != 0 && static_cast<pid_t>(in.pid) == counted_tid_) ++requests_;
        // The validity times stay zero, so the kernel does not answer later looks from its cache.
        fuse_attr_out out{};
        out.attr = AttrOf(in.nodeid);
        Reply(fd_, in, 0, &out, sizeof out);
        break;
      }
      case FUSE_OPEN: {
        fuse_open_out out{};
        out.fh = 1;
        Reply(fd_, in, 0, &out, sizeof out);
        break;
      }
      case FUSE_FLUSH:
      case FUSE_RELEASE:
        Reply(fd_, in, 0, nullptr, 0);
        break;
      // The kernel waits for no reply to these.
      case FUSE_FORGET:
      case FUSE_BATCH_FORGET:
      case FUSE_INTERRUPT:
        break;
      default:
        // Refused rather than ignored, or the caller would stay blocked.
        Reply(fd_, in, ENOSYS, nullptr, 0);
        break;
    }
  }
}

std::optional<std::string> RunInOwnMountNamespace(const std::function<std::string()>& body, int limit_seconds) {
  if (::geteuid() != 0) return std::nullopt;
  return RunInChild(
      [&] {
        // A new namespace can still share mount events with the old one; making the whole tree
        // private keeps the body's mounts from showing up outside.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
          return std::string("no namespace");
        }
        return body();
      },
      limit_seconds);
}

}  // namespace quorvel::link::testing
