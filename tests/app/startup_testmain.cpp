// Start-up's tests build the application object themselves, as the program
// does, one per test; they run offscreen unless told otherwise.
#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "startup_args.h"
#include "support/realports.h"

namespace quorvel::app::test {
int argc = 0;
char** argv = nullptr;
}  // namespace quorvel::app::test

int main(int argc, char** argv) {
  quorvel::test::InstallPortGuards();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  ::testing::InitGoogleTest(&argc, argv);
  quorvel::app::test::argc = argc;
  quorvel::app::test::argv = argv;
  return RUN_ALL_TESTS();
}
