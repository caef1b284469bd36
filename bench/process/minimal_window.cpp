// The floor any Qt Widgets tool pays: one empty window, about the size of
// Quorvel's main window, and the event loop. The start-up and memory
// benchmarks measure Quorvel against this program.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal Qt Window");
  window.resize(466, 406);
  window.show();
  return QApplication::exec();
}
