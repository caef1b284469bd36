// The Win32 port's tests share one application object and one main form, as
// the program does. Run under Wine by scripts/test-wine.sh, on an X display.
//
// `--start-state FILE`: the child a start-up case starts (win32_test.cpp):
// an application whose main form shows for the first time with the show
// request this process got, then its windows' states written to FILE
// before and after the task-bar button's restore.
#include "forms/tapplication.h"
#include "forms/tform.h"
#include "forms/win32/native.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

void WriteStates(std::FILE* out, HWND application, HWND form) {
  const char* shown = !IsWindowVisible(form) ? "hidden"
                      : IsIconic(form)        ? "minimized"
                      : IsZoomed(form)        ? "maximized"
                                              : "normal";
  std::fprintf(out, "application %s, form %s\n", IsIconic(application) ? "minimized" : "normal", shown);
}

int StartState(int argc, char** argv, const char* path) {
  quorvel::forms::TApplication app(argc, argv);
  auto* main_form = app.CreateForm<quorvel::forms::TForm>();
  main_form->SetCaption("forms_win32_tests start state");
  main_form->Show();
  app.ProcessMessages();
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return 2;
  const HWND application = quorvel::forms::win32::ApplicationHandle();
  const HWND form = quorvel::forms::win32::FormHandle(main_form);
  WriteStates(out, application, form);
  // What a click on the task-bar button sends a minimised window.
  SendMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  app.ProcessMessages();
  WriteStates(out, application, form);
  std::fclose(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--start-state") == 0) return StartState(argc, argv, argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  quorvel::forms::TApplication app(argc, argv);
  auto* main_form = app.CreateForm<quorvel::forms::TForm>();
  main_form->SetCaption("forms_win32_tests main form");
  return RUN_ALL_TESTS();
}
