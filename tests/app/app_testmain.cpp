// The app layer's in-process tests run as the program does: the crash
// reporter installed first, then start-up's application object and the six
// windows, offscreen unless told otherwise (test discovery included). Each
// test's crash log is its own file in a temporary folder.
#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "app/crash/crashreporter.h"
#include "app/startup.h"
#include "support/realports.h"

int main(int argc, char** argv) {
  quorvel::test::InstallPortGuards();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  quorvel::app::CrashReporter::Install(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  quorvel::app::Program program(argc, argv, &quorvel::app::CrashReporter::Report);
  if (!program.CreateWindows()) return 1;
  const int result = RUN_ALL_TESTS();
  program.DestroyWindows();
  quorvel::app::CrashReporter::Remove();
  return result;
}
