// The form layer's tests share one application object, as the program does.
// They run offscreen unless told otherwise (test discovery included).
#include "forms/tapplication.h"

#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  quorvel::forms::TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
