// The Win32 port's tests share one application object and one main form, as
// the program does. Run under Wine by scripts/test-wine.sh, on an X display.
#include "forms/tapplication.h"
#include "forms/tform.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  quorvel::forms::TApplication app(argc, argv);
  auto* main_form = app.CreateForm<quorvel::forms::TForm>();
  main_form->SetCaption("forms_win32_tests main form");
  return RUN_ALL_TESTS();
}
