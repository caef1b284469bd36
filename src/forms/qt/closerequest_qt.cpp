// The close request on the Qt port: a pipe whose read end the loop watches
// (QSocketNotifier, owned by the QApplication); posting writes one byte.

#include "forms/closerequest.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <exception>

#include "forms/tapplication.h"
#include "forms/tform.h"

namespace quorvel::forms {
namespace {

// Made once, never closed: a handler may post at any moment.
std::atomic<int> g_read_end{-1};
std::atomic<int> g_write_end{-1};

void TakeRequests() {
  char bytes[64];
  bool requested = false;
  while (::read(g_read_end.load(), bytes, sizeof bytes) > 0) requested = true;
  if (!requested || Application == nullptr) return;
  try {
    if (TForm* main = Application->MainForm()) {
      main->Close();
    } else {
      Application->Terminate();
    }
  } catch (...) {
    Application->HandleException(std::current_exception());
  }
}

}  // namespace

void ListenForCloseRequests() {
  if (g_read_end.load() < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_read_end = ends[0];
    g_write_end = ends[1];
  }
  auto* notifier = new QSocketNotifier(g_read_end.load(), QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { TakeRequests(); });
}

void PostCloseRequest() noexcept {
  const int fd = g_write_end.load();
  if (fd < 0) return;
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a request.
  [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  errno = saved;
}

}  // namespace quorvel::forms
