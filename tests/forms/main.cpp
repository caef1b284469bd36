// The form layer's tests share one application object and one main form, as
// the program does. They run offscreen unless told otherwise (test discovery
// included).
#include "forms/tapplication.h"
#include "forms/tform.h"
#include "support/qtwidgets.h"

#include <QtGlobal>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  quorvel::forms::TApplication app(argc, argv);
  auto* main_form = app.CreateForm<quorvel::forms::TForm>();
  main_form->SetCaption("forms_tests main form");
  return RUN_ALL_TESTS();
}
