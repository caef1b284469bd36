// The report dialog on Win32, on its real windows under a modal showing: the
// header for each outcome, Restart only where offered, Details and back any
// number of times with the four tabs, a tab picked by a click, and Enter and
// Escape closing it from wherever the focus is.
#include "crash/reportdialog_win32.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "crash/core/report.h"
#include "forms/tapplication.h"
#include "forms/win32/native.h"
#include "sys/exception.h"

namespace quorvel::crash {
namespace {

Report MakeReport() {
  ApplicationFacts facts;
  facts.title = "reportdialog_win32_tests";
  facts.version = "1.0";
  facts.command_line = "reportdialog_win32_tests";
  return Report(std::make_exception_ptr(sys::Exception("port failed")), facts, true);
}

// Shows the dialog modally and runs `inside` from within the showing, once
// it is on screen; `inside` ends the showing (or the test does after it).
void ShowAndRun(ReportDialog& dialog, const std::function<void()>& inside) {
  ASSERT_TRUE(forms::win32::PostToGuiThread([&] {
    if (dialog.Visible()) inside();
    if (dialog.Visible()) dialog.Close();
  }));
  dialog.ShowModal();
}

void Key(HWND target, UINT vk) {
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(target, WM_KEYDOWN, vk, 1 | scan);
  PostMessageW(target, WM_KEYUP, vk, 1 | scan | (1 << 30) | (1U << 31));
}

TEST(ReportDialogWin32, HeaderSaysWhatHappensNextAndRestartIsThereOnlyWhereOffered) {
  struct Case {
    const char* name;
    bool offer_restart;
    bool program_ends;
    const char* header;
  };
  static constexpr Case kCases[] = {
      {"goes on", false, false, "An error has occurred. The program goes on."},
      {"ends", false, true, "An error has occurred. The program ends."},
      {"fourth report", true, false, "An error has occurred. The program goes on."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Report report = MakeReport();
    ReportDialog dialog(report, "quorvel", c.offer_restart, c.program_ends);
    bool restart_shown = false;
    ShowAndRun(dialog, [&] { restart_shown = IsWindowVisible(forms::win32::Handle(dialog.RestartButton)) != FALSE; });
    EXPECT_EQ(dialog.MessageText(), std::string(c.header) + "\n\nport failed");
    EXPECT_EQ(restart_shown, c.offer_restart);
    EXPECT_EQ(dialog.Caption(), "quorvel - error");
    EXPECT_FALSE(dialog.CopyChecked());
    EXPECT_FALSE(dialog.RestartPressed());
  }
}

TEST(ReportDialogWin32, DetailsSwitchesViewsBackAndForthWithFourTabs) {
  Report report = MakeReport();
  ReportDialog dialog(report, "quorvel", false, false);
  ShowAndRun(dialog, [&] {
    EXPECT_FALSE(dialog.TabsVisible());
    EXPECT_EQ(dialog.ClientWidth(), 560);
    EXPECT_EQ(dialog.ClientHeight(), 128);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      dialog.DetailsButton->Click();
      EXPECT_TRUE(dialog.DetailsShown());
      EXPECT_TRUE(dialog.TabsVisible());
      EXPECT_EQ(dialog.ClientWidth(), 680);
      EXPECT_EQ(dialog.ClientHeight(), 480);
      ASSERT_EQ(dialog.TabCount(), 4);
      EXPECT_EQ(dialog.TabCaption(0), "&General");
      EXPECT_EQ(dialog.TabCaption(1), "Call &stack");
      EXPECT_EQ(dialog.TabCaption(2), "&Modules");
      EXPECT_EQ(dialog.TabCaption(3), "&Processor");
      EXPECT_NE(dialog.TabText(0).find("Message: port failed\n"), std::string::npos);
      EXPECT_FALSE(dialog.TabText(1).empty());
      dialog.DetailsButton->Click();
      EXPECT_FALSE(dialog.TabsVisible());
      EXPECT_EQ(dialog.ClientWidth(), 560);
      EXPECT_EQ(dialog.ClientHeight(), 128);
    }
  });
}

TEST(ReportDialogWin32, ClickOnATabShowsItsText) {
  Report report = MakeReport();
  ReportDialog dialog(report, "quorvel", false, false);
  ShowAndRun(dialog, [&] {
    dialog.DetailsButton->Click();
    EXPECT_EQ(dialog.CurrentTab(), 0);
    RECT item{};
    SendMessageW(dialog.TabsHandle(), TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    PostMessageW(dialog.TabsHandle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(dialog.TabsHandle(), WM_LBUTTONUP, 0, at);
    forms::Application->ProcessMessages();
    EXPECT_EQ(dialog.CurrentTab(), 2);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(IsWindowVisible(dialog.TabBoxHandle(i)) != FALSE, i == 2);
    }
  });
}

TEST(ReportDialogWin32, EnterAndEscapeActAsOkWhereverTheFocusIs) {
  struct Case {
    const char* name;
    UINT key;
    bool details;
    std::function<HWND(ReportDialog&)> focus;
  };
  const Case kCases[] = {
      {"Enter on OK", VK_RETURN, false, [](ReportDialog& d) { return forms::win32::Handle(d.OkButton); }},
      {"Escape on Details", VK_ESCAPE, false, [](ReportDialog& d) { return forms::win32::Handle(d.DetailsButton); }},
      {"Enter on the copy box", VK_RETURN, false, [](ReportDialog& d) { return forms::win32::Handle(d.CopyBox); }},
      {"Enter in a tab's text", VK_RETURN, true, [](ReportDialog& d) { return d.TabBoxHandle(0); }},
      {"Escape in the tab control", VK_ESCAPE, true, [](ReportDialog& d) { return d.TabsHandle(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Report report = MakeReport();
    ReportDialog dialog(report, "quorvel", true, false);
    bool closed_by_key = false;
    ShowAndRun(dialog, [&] {
      if (c.details) dialog.DetailsButton->Click();
      HWND target = c.focus(dialog);
      SetFocus(target);
      Key(target, c.key);
      forms::Application->ProcessMessages();
      closed_by_key = !dialog.Visible();
    });
    EXPECT_TRUE(closed_by_key);
    EXPECT_FALSE(dialog.RestartPressed());
  }
}

TEST(ReportDialogWin32, CopyBoxAndRestartAreTheChoices) {
  Report report = MakeReport();
  ReportDialog dialog(report, "quorvel", true, false);
  ShowAndRun(dialog, [&] {
    dialog.CopyBox->Click();
    dialog.RestartButton->Click();
  });
  EXPECT_TRUE(dialog.CopyChecked());
  EXPECT_TRUE(dialog.RestartPressed());
}

}  // namespace
}  // namespace quorvel::crash

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  quorvel::forms::TApplication app(argc, argv);
  auto* main_form = app.CreateForm<quorvel::forms::TForm>();
  main_form->SetCaption("reportdialog_win32_tests main form");
  main_form->Show();
  return RUN_ALL_TESTS();
}
