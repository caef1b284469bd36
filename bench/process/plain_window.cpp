// A plain Qt Widgets program with the controls of Quorvel's main window, laid
// out alike: a menu bar, four edit boxes, four buttons, two radio groups, a
// check box and six labels, in Qt's own style and the system's font, written
// the way a Qt programmer would. The start-up and memory benchmarks compare
// Quorvel with it, as with a program of the same content.
//
// It is also the baseline of the failing click: "Send Minimum" opens the
// device named on the command line (there is no default) and shows the failure
// in a message box (QMessageBox::critical), as a plain program would.
// Only ever run inside the harness's namespace.

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QGroupBox* RadioGroup(QWidget* parent, const char* title, std::initializer_list<const char*> items) {
  auto* box = new QGroupBox(title, parent);
  auto* layout = new QVBoxLayout(box);
  bool first = true;
  for (const char* item : items) {
    auto* radio = new QRadioButton(item, box);
    radio->setChecked(first);
    first = false;
    layout->addWidget(radio);
  }
  return box;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // No default device: a guess could be a real serial port of the machine.
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DEVICE\n", argv[0]);
    return 2;
  }
  const QString device = QString::fromLocal8Bit(argv[1]);

  QWidget window;
  window.setWindowTitle("Plain Qt Window");
  window.resize(466, 425);

  auto* menu = new QMenuBar(&window);
  QMenu* file = menu->addMenu("&File");
  file->addAction("E&xit", &app, &QApplication::quit);
  QMenu* setup = menu->addMenu("&Setup");
  setup->addAction("&Communications Setup");
  setup->addAction("&Alarm Settings");
  menu->addAction("&Help");
  const int top = menu->sizeHint().height();
  auto place = [top](QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(x, y + top, width, height);
  };

  place(new QLabel("Minimum:", &window), 8, 12, 60, 13);
  auto* min = new QLineEdit(&window);
  place(min, 80, 9, 57, 21);
  auto* send = new QPushButton("Send &Minimum", &window);
  place(send, 136, 8, 89, 25);
  place(new QLabel("Maximum:", &window), 8, 44, 60, 13);
  auto* max = new QLineEdit(&window);
  place(max, 80, 41, 57, 21);
  place(new QPushButton("Send Ma&ximum", &window), 136, 40, 89, 25);
  place(RadioGroup(&window, "Select Color:", {"Flashing Red", "Yellow/Amber", "Green"}), 80, 80, 129, 89);
  place(RadioGroup(&window, "Which Set (2 are allowed):", {"1", "2"}), 224, 80, 145, 89);
  place(new QCheckBox("Enable Color Trigger (if equipped)", &window), 80, 176, 201, 17);
  place(new QLabel("Level:", &window), 8, 200, 29, 13);
  place(new QLabel("Low:", &window), 48, 200, 23, 13);
  place(new QLineEdit(&window), 80, 201, 57, 21);
  place(new QLabel("High:", &window), 144, 200, 25, 13);
  place(new QLineEdit(&window), 176, 201, 57, 21);
  place(new QPushButton("Send Color Trigger and Levels", &window), 248, 200, 161, 25);
  place(new QPushButton("Send &Alarm Value", &window), 24, 264, 233, 25);
  auto* note = new QLabel(
      "NOTE: YOUR PRODUCT MAY NOT HAVE THIS ALARM FEATURE. REFER TO THE DOCUMENTATION TO "
      "FIND THIS INFORMATION.",
      &window);
  note->setWordWrap(true);
  QFont bold = note->font();
  bold.setBold(true);
  note->setFont(bold);
  place(note, 24, 296, 385, 57);
  auto* status = new QLabel(&window);
  status->setStyleSheet("color: red; font-weight: bold");
  place(status, 32, 376, 369, 25);

  // The status line, as in Quorvel: a timer blanks it.
  QTimer blank;
  blank.setSingleShot(true);
  QObject::connect(&blank, &QTimer::timeout, status, &QLabel::clear);
  blank.start(3000);

  QObject::connect(send, &QPushButton::clicked, [&] {
    const int fd = ::open(device.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      QMessageBox::critical(&window, "Plain Qt Window - error",
                            QString("Cannot open %1: %2").arg(device, std::strerror(error)));
      return;
    }
    static constexpr char kFrame[] = "\x02" "00" "\x03";
    [[maybe_unused]] const auto n = ::write(fd, kFrame, sizeof kFrame - 1);
    ::close(fd);
  });

  min->setFocus();
  window.show();
  return QApplication::exec();
}
