// A trivial Qt Widgets program that the harness's own test drives before it
// is trusted with the real one: a window with two buttons at known places.
// "COM 1" writes the Minimum frame for 0 to /dev/ttyS0; "COM 8" tries to open
// /dev/ttyS7 and puts the outcome into the window title, where the test can
// read it. Only ever run inside the harness's namespace, where those paths
// are pseudo-terminals or absent.

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kTitle[] = "Quorvel E2E Probe";

// Opens a port for writing and returns the descriptor or -errno.
int OpenPort(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(kTitle);
  window.setFixedSize(240, 120);

  int com1 = -1;
  auto* send = new QPushButton("COM 1", &window);
  send->setGeometry(16, 16, 89, 25);
  QObject::connect(send, &QPushButton::clicked, [&] {
    if (com1 < 0) com1 = OpenPort("/dev/ttyS0");
    if (com1 < 0) return;
    static constexpr char kFrame[] = "\x02" "00" "\x03";
    [[maybe_unused]] const auto n = ::write(com1, kFrame, sizeof kFrame - 1);
  });

  auto* absent = new QPushButton("COM 8", &window);
  absent->setGeometry(16, 56, 89, 25);
  QObject::connect(absent, &QPushButton::clicked, [&] {
    const int fd = OpenPort("/dev/ttyS7");
    if (fd >= 0) ::close(fd);
    window.setWindowTitle(QString("%1 - COM 8: %2").arg(kTitle, fd >= 0 ? "open" : std::strerror(-fd)));
  });

  window.show();
  const int rc = QApplication::exec();
  if (com1 >= 0) ::close(com1);
  return rc;
}
