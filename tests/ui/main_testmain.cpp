// The windows' tests share one application object, as the program does, and
// run offscreen unless told otherwise (test discovery included).
#include <QtGlobal>

#include <gtest/gtest.h>

#include "forms/tapplication.h"
#include "support/qtwidgets.h"
#include "support/realports.h"

int main(int argc, char** argv) {
  quorvel::test::InstallPortGuards();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  quorvel::forms::TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
