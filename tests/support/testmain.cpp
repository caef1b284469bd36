// The main of the test executables that need nothing else set up: the
// port guards first, then every test.
#include <gtest/gtest.h>

#include "support/realports.h"

int main(int argc, char** argv) {
  quorvel::test::InstallPortGuards();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
