// The report dialog on the Win32 port, on its real windows under a modal
// showing (read through the native windows, not the form layer): the
// header for each outcome, Restart only where offered, Details and back any
// number of times with the four tabs, a tab picked by a click, Enter and
// Escape closing it from wherever the focus is, what a screen reader reads
// of it; the report the copy box puts on the clipboard, read back as another
// program pastes it.
#include "crash/reportdialog.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "crash/core/report.h"
#include "crash/crashreporter.h"
#include "crash/log/crashlog.h"
#include "crash/log/testfiles.h"
#include "crash/reportaction.h"
#include "forms/tapplication.h"
#include "forms/win32/native.h"
#include "forms/win32/wintext.h"
#include "sys/exception.h"
#include "support/clipboardholder_win32.h"
#include "support/copiedprogram_win32.h"
#include "support/oleacc_win32.h"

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

// What the dialog's native windows show.
std::string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  std::erase(text, L'\r');
  return forms::win32::Narrow(text);
}
std::string MessageText(const ReportDialog& d) { return WindowText(forms::win32::Handle(d.MessageLabel)); }
HWND TabsHandle(const ReportDialog& d) { return forms::win32::Handle(d.Pages); }
HWND TabBoxHandle(const ReportDialog& d, int index) { return forms::win32::PageHandle(d.Pages, index); }
bool TabsVisible(const ReportDialog& d) { return IsWindowVisible(TabsHandle(d)) != FALSE; }
int TabCount(const ReportDialog& d) { return static_cast<int>(SendMessageW(TabsHandle(d), TCM_GETITEMCOUNT, 0, 0)); }
int CurrentTab(const ReportDialog& d) { return static_cast<int>(SendMessageW(TabsHandle(d), TCM_GETCURSEL, 0, 0)); }
std::string TabCaption(const ReportDialog& d, int index) {
  wchar_t text[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = static_cast<int>(std::size(text));
  if (!SendMessageW(TabsHandle(d), TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) {
    return {};
  }
  return forms::win32::Narrow(text);
}
std::string TabText(const ReportDialog& d, int index) { return WindowText(TabBoxHandle(d, index)); }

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
    EXPECT_EQ(MessageText(dialog), std::string(c.header) + "\n\nport failed");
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
    EXPECT_FALSE(TabsVisible(dialog));
    EXPECT_EQ(dialog.ClientWidth(), 560);
    EXPECT_EQ(dialog.ClientHeight(), 128);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      dialog.DetailsButton->Click();
      EXPECT_TRUE(dialog.DetailsShown());
      EXPECT_TRUE(TabsVisible(dialog));
      EXPECT_EQ(dialog.ClientWidth(), 680);
      EXPECT_EQ(dialog.ClientHeight(), 480);
      ASSERT_EQ(TabCount(dialog), 4);
      EXPECT_EQ(TabCaption(dialog, 0), "&General");
      EXPECT_EQ(TabCaption(dialog, 1), "Call &stack");
      EXPECT_EQ(TabCaption(dialog, 2), "&Modules");
      EXPECT_EQ(TabCaption(dialog, 3), "&Processor");
      EXPECT_NE(TabText(dialog, 0).find("Message: port failed\n"), std::string::npos);
      EXPECT_FALSE(TabText(dialog, 1).empty());
      dialog.DetailsButton->Click();
      EXPECT_FALSE(TabsVisible(dialog));
      EXPECT_EQ(dialog.ClientWidth(), 560);
      EXPECT_EQ(dialog.ClientHeight(), 128);
    }
  });
}

// Read through oleacc as a screen reader reads it (support/oleacc_win32.h:
// where annotations are refused, as under Wine, the proxies' own names).
TEST(ReportDialogWin32, AScreenReaderReadsEveryControlThroughOleacc) {
  Report report = MakeReport();
  ReportDialog dialog(report, "quorvel", true, false);
  ShowAndRun(dialog, [&] {
    // The loop's round that brings the annotation service up.
    forms::Application->ProcessMessages();
    using forms::win32::Handle;
    using forms::win32::PageHandle;
    const quorvel::test::AccessibleRow kRows[] = {
        {"message", Handle(dialog.MessageLabel), L"An error has occurred. The program goes on.\n\nport failed",
         ROLE_SYSTEM_STATICTEXT},
        {"General box", PageHandle(dialog.Pages, 0), L"General", ROLE_SYSTEM_TEXT, true},
        {"Call stack box", PageHandle(dialog.Pages, 1), L"Call stack", ROLE_SYSTEM_TEXT, true},
        {"Modules box", PageHandle(dialog.Pages, 2), L"Modules", ROLE_SYSTEM_TEXT, true},
        {"Processor box", PageHandle(dialog.Pages, 3), L"Processor", ROLE_SYSTEM_TEXT, true},
        {"copy box", Handle(dialog.CopyBox), L"Copy the report to the clipboard", ROLE_SYSTEM_CHECKBUTTON},
        {"Restart", Handle(dialog.RestartButton), L"Restart", ROLE_SYSTEM_PUSHBUTTON},
        {"Details", Handle(dialog.DetailsButton), L"Details >>", ROLE_SYSTEM_PUSHBUTTON},
        {"OK", Handle(dialog.OkButton), L"OK", ROLE_SYSTEM_PUSHBUTTON},
        {"the dialog", forms::win32::FormHandle(&dialog), L"quorvel - error", ROLE_SYSTEM_DIALOG, false,
         L"An error has occurred. The program goes on.\n\nport failed"},
    };
    quorvel::test::ReportNotShown(quorvel::test::CheckAccessibleTable(kRows));
  });
}

TEST(ReportDialogWin32, ClickOnATabShowsItsText) {
  Report report = MakeReport();
  ReportDialog dialog(report, "quorvel", false, false);
  ShowAndRun(dialog, [&] {
    dialog.DetailsButton->Click();
    EXPECT_EQ(CurrentTab(dialog), 0);
    RECT item{};
    SendMessageW(TabsHandle(dialog), TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    PostMessageW(TabsHandle(dialog), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(TabsHandle(dialog), WM_LBUTTONUP, 0, at);
    forms::Application->ProcessMessages();
    EXPECT_EQ(CurrentTab(dialog), 2);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(IsWindowVisible(TabBoxHandle(dialog, i)) != FALSE, i == 2);
    }
  });
}

// A report where the program ends (a failed start: no other window of the
// program is on screen) is a window of its own: unowned, with a task-bar
// button (WS_EX_APPWINDOW) and in the foreground; any other report stays
// owned by the window it was opened from and off the task bar.
TEST(ReportDialogWin32, AReportWhereTheProgramEndsHasATaskBarButtonAndTheForeground) {
  for (bool program_ends : {true, false}) {
    SCOPED_TRACE(program_ends ? "program ends" : "program goes on");
    Report report = MakeReport();
    ReportDialog dialog(report, "quorvel", false, program_ends);
    HWND owner = reinterpret_cast<HWND>(1);
    LONG_PTR ex_style = 0;
    HWND foreground = nullptr;
    ShowAndRun(dialog, [&] {
      HWND self = forms::win32::FormHandle(&dialog);
      owner = GetWindow(self, GW_OWNER);
      ex_style = GetWindowLongPtrW(self, GWL_EXSTYLE);
      foreground = GetForegroundWindow() == self ? self : nullptr;
    });
    EXPECT_EQ(owner == nullptr, program_ends);
    EXPECT_EQ((ex_style & WS_EX_APPWINDOW) != 0, program_ends);
    if (program_ends) {
      EXPECT_NE(foreground, nullptr);
    }
  }
}

// The report's text is UTF-8 throughout (the command line from
// GetCommandLineW, paths and system texts from the wide calls): the General
// tab shows a folder named with letters beyond ASCII as it is named.
TEST(ReportDialogWin32, GeneralTabShowsNonAsciiPathsAsNamed) {
  ApplicationFacts facts;
  facts.title = "quorvel";
  facts.version = "1.0";
  facts.command_line = "\"C:\\Users\\J\u00fcrgen\\quorvel.exe\"";
  Report report(std::make_exception_ptr(sys::Exception("Cannot read C:\\Users\\J\u00fcrgen\\x")), facts, true);
  ReportDialog dialog(report, "quorvel", false, false);
  ShowAndRun(dialog, [&] {
    dialog.DetailsButton->Click();
    HWND general = TabBoxHandle(dialog, 0);
    const int length = GetWindowTextLengthW(general);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(general, text.data(), length + 1);
    EXPECT_NE(text.find(L"Command line: \"C:\\Users\\J\u00fcrgen\\quorvel.exe\""), std::wstring::npos);
    EXPECT_NE(text.find(L"Message: Cannot read C:\\Users\\J\u00fcrgen\\x"), std::wstring::npos);
  });
}

// Alt with a tab's underlined letter selects that tab, from the OK button
// and from a tab's text; the tab control then has the focus.
TEST(ReportDialogWin32, AltAndATabsLetterSelectsTheTab) {
  Report report = MakeReport();
  ReportDialog dialog(report, "quorvel", false, false);
  ShowAndRun(dialog, [&] {
    dialog.DetailsButton->Click();
    struct Case {
      char letter;
      int tab;
    };
    static constexpr Case kCases[] = {{'M', 2}, {'P', 3}, {'S', 1}, {'G', 0}};
    for (bool from_text : {false, true}) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.letter << (from_text ? " from a tab's text" : " from OK"));
        SetFocus(from_text ? TabBoxHandle(dialog, CurrentTab(dialog)) : forms::win32::Handle(dialog.OkButton));
        HWND target = GetFocus();
        const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(c.letter, MAPVK_VK_TO_VSC)) << 16;
        PostMessageW(target, WM_SYSKEYDOWN, VK_MENU, 1 | (1 << 29));
        PostMessageW(target, WM_SYSKEYDOWN, c.letter, 1 | scan | (1 << 29));
        PostMessageW(target, WM_SYSKEYUP, c.letter, 1 | scan | (1 << 29) | (1 << 30) | (1U << 31));
        PostMessageW(target, WM_KEYUP, VK_MENU, 1 | (1 << 30) | (1U << 31));
        forms::Application->ProcessMessages();
        EXPECT_EQ(CurrentTab(dialog), c.tab);
        EXPECT_TRUE(IsWindowVisible(TabBoxHandle(dialog, c.tab)));
        EXPECT_EQ(GetFocus(), TabsHandle(dialog));
      }
    }
    EXPECT_TRUE(dialog.Visible());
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
      {"Enter in a tab's text", VK_RETURN, true, [](ReportDialog& d) { return TabBoxHandle(d, 0); }},
      {"Escape in the tab control", VK_ESCAPE, true, [](ReportDialog& d) { return TabsHandle(d); }},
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

using quorvel::test::ClipboardHolder;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The copy box ticked and OK pressed: the report goes on the clipboard, and
// where another program holds the clipboard all along, the logged report
// says that the copy could not be made.
TEST(ReportActionWin32, ACopyThatCouldNotBeMadeIsSaidInTheLoggedReport) {
  const std::string log = "reportaction_clipboard_test.elf";
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "clipboard held" : "clipboard free");
    std::remove(log.c_str());
    ReportAction action;
    action.Current().title = "quorvel";
    action.Current().log_path = [log] { return log; };
    action.SetOnDialogShown([](ReportDialog& dialog) {
      dialog.CopyBox->SetChecked(true);
      dialog.OkButton->Click();
    });
    Report report = MakeReport();
    std::unique_ptr<ClipboardHolder> holder;
    if (held) {
      holder = std::make_unique<ClipboardHolder>();
      ASSERT_TRUE(holder->Opened());
    }
    action.ShowAndLog(report);
    holder.reset();
    const std::string logged = FileText(log);
    EXPECT_NE(logged.find("Message: port failed"), std::string::npos);
    EXPECT_EQ(logged.find("could not be copied to the clipboard") != std::string::npos, held);
  }
  std::remove(log.c_str());
}

void EmptyTheClipboard() {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

// The clipboard's text as a program that pastes Unicode text reads it.
std::wstring ClipboardUnicodeText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"(not opened)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* at = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = at;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// Where a line of `text` ends otherwise than with CR LF (a bare LF, a CR
// alone), or npos.
std::size_t FirstLineEndNotCrLf(std::wstring_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == L'\n' && (at == 0 || text[at - 1] != L'\r')) return at;
    if (text[at] == L'\r' && (at + 1 == text.size() || text[at + 1] != L'\n')) return at;
  }
  return std::wstring_view::npos;
}

// The report the copy box puts on the clipboard, made by a copy of this
// program in a folder named with letters the ANSI code page lacks (the
// copy's role, CopyOneReport below, is the program's crash reporter at
// work) and read back from here after the copy has ended, as a technician
// pastes it: Unicode text, every line ended with CR LF, the folder's name
// as it is wherever the report names the program (command line, crash log,
// modules), and line for line the report that was logged. Put as CF_TEXT it
// would come back through the code page, those letters lost.
TEST(ReportActionWin32, CopiedReportIsTheLoggedOneAsUnicodeTextWithCrLfAndThePathAsNamed) {
  const std::wstring folder_name = L"M\u00fcller \u4e2d \u0416";
  if (!quorvel::test::AnsiCodePageLacksALetterOf(folder_name)) {
    GTEST_SKIP() << "the ANSI code page " << GetACP() << " has every letter of the folder's name";
  }
  test::TempDir dir("clipboardtest");
  quorvel::test::CopiedProgram program(dir.Path() / folder_name, L"quorvel copy.exe");
  EmptyTheClipboard();
  ASSERT_TRUE(program.Run(L"--copy-one-report C:\\Users\\J\u00fcrgen\\x.txt"));
  ASSERT_EQ(program.ExitCode(), 0u) << "the copy made no report";
  const std::wstring copied = ClipboardUnicodeText();
  ASSERT_NE(copied.find(L"Message: port failed"), std::wstring::npos) << forms::win32::Narrow(copied);

  const std::size_t bad_end = FirstLineEndNotCrLf(copied);
  EXPECT_EQ(bad_end, std::wstring::npos) << "a line end other than CR LF at " << bad_end;
  EXPECT_TRUE(copied.ends_with(L"\r\n"));

  const std::filesystem::path log = dir.Path() / folder_name / L"quorvel copy.elf";
  const struct {
    const char* name;
    std::wstring line;
  } kNamed[] = {
      {"command line", L"\r\nCommand line: " + program.CommandLine() + L"\r\n"},
      {"crash log", L"\r\nCrash log: " + log.wstring() + L"\r\n"},
      {"modules", L"  " + program.Path().wstring() + L"  build id "},
  };
  for (const auto& named : kNamed) {
    SCOPED_TRACE(named.name);
    EXPECT_NE(copied.find(named.line), std::wstring::npos) << "no " << forms::win32::Narrow(named.line);
  }

  const std::string logged = test::ReadFile(log);
  const std::vector<std::string_view> reports = LogFormat::Reports(logged);
  ASSERT_EQ(reports.size(), 1u) << logged;
  std::wstring with_lf = copied;
  std::erase(with_lf, L'\r');
  EXPECT_EQ(LogFormat::FormatEntry(forms::win32::Narrow(with_lf)), reports[0]);
  if (HasFailure()) std::printf("The clipboard held:\n%s", forms::win32::Narrow(copied).c_str());
}

// The role of the copy: the crash reporter installed as the program's
// main() installs it, one report made on the GUI thread, the copy box
// ticked and OK pressed; exit code 0 when that report was made.
int CopyOneReport(int argc, char** argv) {
  CrashReporter::Install(argc, argv);
  int reports = 0;
  {
    forms::TApplication app(argc, argv);
    app.CreateForm<forms::TForm>()->Show();
    CrashReporter::SetOnDialogShownForTesting([](ReportDialog& dialog) {
      dialog.CopyBox->SetChecked(true);
      dialog.OkButton->Click();
    });
    CrashReporter::Report(std::make_exception_ptr(sys::Exception("port failed")));
    reports = CrashReporter::ReportCount();
  }
  CrashReporter::Remove();
  return reports == 1 ? 0 : 2;
}

}  // namespace
}  // namespace quorvel::crash

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--copy-one-report") return quorvel::crash::CopyOneReport(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  quorvel::forms::TApplication app(argc, argv);
  auto* main_form = app.CreateForm<quorvel::forms::TForm>();
  main_form->SetCaption("reportdialog_win32_tests main form");
  main_form->Show();
  return RUN_ALL_TESTS();
}
