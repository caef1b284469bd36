// What the Win32 port does with Windows' own means, checked on the real
// windows: radio groups and Tab under the keyboard, sizes through
// AdjustWindowRectEx, placement and focus at each showing, the edit box's
// text in the ANSI code page, the memo's lines, the modal showing, no
// exception crossing a window procedure, and the clipboard's text.
#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tclipboard.h"
#include "forms/tedit.h"
#include "forms/tform.h"
#include "forms/tmainmenu.h"
#include "forms/tmemo.h"
#include "forms/tradiogroup.h"
#include "forms/ttimer.h"
#include "forms/win32/gdicache.h"
#include "forms/win32/native.h"
#include "sys/conversionrules_win.h"
#include "sys/exception.h"
#include "support/clipboardholder_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace quorvel::forms::test {
namespace {

// A key as the keyboard brings it to the focused window, processed at once.
void PressKey(UINT vk, bool shift = false) {
  BYTE saved[256];
  GetKeyboardState(saved);
  BYTE state[256];
  CopyMemory(state, saved, sizeof state);
  state[VK_SHIFT] = state[VK_LSHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(state);
  HWND target = GetFocus();
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(target, WM_KEYDOWN, vk, 1 | scan);
  PostMessageW(target, WM_KEYUP, vk, 1 | scan | (1 << 30) | (1U << 31));
  Application->ProcessMessages();
  SetKeyboardState(saved);
}

// Adds the number of the program's window properties of hwnd (named
// "quorvel.*"; Wine keeps some of its own on a top-level window) to
// *counter (an int).
BOOL CALLBACK CountProperties(HWND hwnd, LPARAM counter) {
  EnumPropsExW(
      hwnd,
      [](HWND, LPWSTR name, HANDLE, ULONG_PTR n) -> BOOL {
        if (!IS_INTRESOURCE(name) && wcsncmp(name, L"quorvel.", 8) == 0) ++*reinterpret_cast<int*>(n);
        return TRUE;
      },
      counter);
  return TRUE;
}

RECT WindowRect(const TForm& form) {
  RECT outer;
  GetWindowRect(win32::FormHandle(&form), &outer);
  return outer;
}

RECT ClientRect(const TForm& form) {
  RECT area;
  GetClientRect(win32::FormHandle(&form), &area);
  return area;
}

// Shows form and makes it the active window. The X server's focus events
// of earlier windows may still come in and move the activation away: it is
// asked again while they arrive, for a bounded number of rounds.
bool ShowActive(TForm& form) {
  form.Show();
  HWND window = win32::FormHandle(&form);
  for (int round = 0; round < 50; ++round) {
    if (GetActiveWindow() != window) SetActiveWindow(window);
    Application->ProcessMessagesFor(std::chrono::milliseconds(10));
    if (round >= 5 && GetActiveWindow() == window) return true;
  }
  return GetActiveWindow() == window;
}

class Win32Port : public ::testing::Test {
protected:
  Win32Port() : form(std::make_unique<TForm>(nullptr)) {
    form->SetCaption("win32 port");
    form->SetBorderStyle(bsDialog);
    form->SetClientSize(300, 200);
  }
  ~Win32Port() override { form->Hide(); }

  std::unique_ptr<TForm> form;
};

// The main form's first showing with each show request a shortcut or a
// restart may hand the process (STARTUPINFO.wShowWindow), in a copy of
// this program: a minimised start minimises the application window that
// owns the task-bar button and hides the form with it, and the button's
// restore brings the form back normal; a maximised start maximises the
// form, never the application window.
TEST(Win32Start, MinimisedStartMinimisesTheApplicationAndTheButtonRestoresTheForm) {
  struct Case {
    const char* name;
    bool request;
    WORD show;
    const char* before;
    const char* after;
  };
  const Case kCases[] = {
      {"no request", false, 0, "application normal, form normal", "application normal, form normal"},
      {"normal", true, SW_SHOWNORMAL, "application normal, form normal", "application normal, form normal"},
      {"Run: Minimized", true, SW_SHOWMINNOACTIVE, "application minimized, form hidden",
       "application normal, form normal"},
      {"minimised", true, SW_SHOWMINIMIZED, "application minimized, form hidden", "application normal, form normal"},
      {"Run: Maximized", true, SW_SHOWMAXIMIZED, "application normal, form maximized",
       "application normal, form maximized"},
  };
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::wstring out = std::wstring(folder) + L"quorvel-start-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(out.c_str());
    std::wstring line = L"\"" + std::wstring(self) + L"\" --start-state \"" + out + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (c.request) {
      startup.dwFlags = STARTF_USESHOWWINDOW;
      startup.wShowWindow = c.show;
    }
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(code, 0u);
    char text[256] = {};
    if (FILE* in = _wfopen(out.c_str(), L"r")) {
      text[fread(text, 1, sizeof text - 1, in)] = '\0';
      fclose(in);
    }
    DeleteFileW(out.c_str());
    EXPECT_EQ(std::string(text), std::string(c.before) + "\n" + c.after + "\n");
  }
}

// The bitmap "MS Sans Serif" at 96 dpi, its TrueType twin above, where the
// bitmap face has no strike of the scaled height; and a control's font is
// made with the face for the screen's dpi.
TEST_F(Win32Port, MsSansSerifAbove96DpiIsMicrosoftSansSerif) {
  struct Case {
    const wchar_t* face;
    int dpi;
    const wchar_t* made;
  };
  const Case kCases[] = {
      {L"MS Sans Serif", 96, L"MS Sans Serif"},        {L"MS Sans Serif", 120, L"Microsoft Sans Serif"},
      {L"MS Sans Serif", 144, L"Microsoft Sans Serif"}, {L"ms sans serif", 120, L"Microsoft Sans Serif"},
      {L"Courier New", 144, L"Courier New"},            {L"MS Sans Serif", 72, L"MS Sans Serif"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
    EXPECT_EQ(win32::FaceAt(c.face, c.dpi), c.made);
  }
  auto* button = new TButton(form.get());
  button->SetBounds(8, 8, 75, 25);
  LOGFONTW made{};
  const auto font = reinterpret_cast<HFONT>(SendMessageW(win32::Handle(button), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  ASSERT_NE(GetObjectW(font, sizeof made, &made), 0);
  EXPECT_EQ(std::wstring(made.lfFaceName), win32::FaceAt(L"MS Sans Serif", win32::ScreenDpi()));
  EXPECT_EQ(made.lfHeight, -win32::Scale(11));
}

TEST_F(Win32Port, ArrowsMoveTheChoiceWithinARadioGroupAndWrap) {
  auto* group = new TRadioGroup(form.get());
  group->SetBounds(8, 8, 120, 90);
  group->SetItems({"one", "two", "three"});
  int clicks = 0;
  group->OnClick = [&](TObject*) { ++clicks; };
  struct Case {
    const char* name;
    int from;
    UINT key;
    int to;
  };
  const Case kCases[] = {
      {"Down moves on", 0, VK_DOWN, 1},  {"Right moves on", 1, VK_RIGHT, 2},
      {"Down at the end wraps to the first", 2, VK_DOWN, 0},
      {"Up at the first wraps to the end", 0, VK_UP, 2}, {"Left moves back", 2, VK_LEFT, 1},
  };
  ASSERT_TRUE(ShowActive(*form));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    group->SetItemIndex(c.from);
    SetFocus(win32::ItemHandle(group, c.from));
    clicks = 0;
    PressKey(c.key);
    EXPECT_EQ(group->ItemIndex(), c.to);
    EXPECT_EQ(group->FocusedItem(), c.to);
    EXPECT_EQ(clicks, 1);
    for (int i = 0; i < group->ItemCount(); ++i) {
      EXPECT_EQ(SendMessageW(win32::ItemHandle(group, i), BM_GETCHECK, 0, 0) == BST_CHECKED, i == c.to);
    }
  }
}

TEST_F(Win32Port, TabFollowsTheTabOrderAndAGroupIsOneStop) {
  auto* edit = new TEdit(form.get());
  edit->SetBounds(8, 8, 80, 21);
  auto* group = new TRadioGroup(form.get());
  group->SetBounds(8, 40, 120, 90);
  group->SetItems({"a", "b", "c"});
  group->SetItemIndex(1);
  auto* memo = new TMemo(form.get());
  memo->SetBounds(140, 8, 150, 60);
  memo->SetLines({"read only"});
  auto* button = new TButton(form.get());
  button->SetCaption("Go");
  button->SetBounds(140, 140, 80, 25);
  form->SetTabOrder({button, edit, memo, group});
  ASSERT_TRUE(ShowActive(*form));
  struct Step {
    bool shift;
    TControl* to;
  };
  const Step kSteps[] = {{false, edit}, {false, memo}, {false, group}, {false, button},
                         {true, group}, {true, memo},  {true, edit},   {true, button}};
  button->SetFocus();
  for (const Step& step : kSteps) {
    PressKey(VK_TAB, step.shift);
    EXPECT_EQ(form->FocusedControl(), step.to);
  }
  // Tab reaches the group on its chosen item, and leaves the memo unchanged.
  memo->SetFocus();
  PressKey(VK_TAB);
  EXPECT_EQ(group->FocusedItem(), 1);
  EXPECT_EQ(memo->Lines(), std::vector<std::string>{"read only"});
}

TEST_F(Win32Port, SizesAreClientOrOuterPixelsAsGiven) {
  struct Case {
    const char* name;
    TFormBorderStyle border;
    bool menu;
    bool outer;
    int width;
    int height;
  };
  const Case kCases[] = {
      {"dialog, client size", bsDialog, false, false, 241, 256},
      {"sizeable with menu, outer size", bsSizeable, true, true, 269, 303},
      {"sizeable with menu, client size", bsSizeable, true, false, 200, 150},
      {"no border, client size", bsNone, false, false, 284, 74},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TForm sized(nullptr);
    sized.SetBorderStyle(c.border);
    if (c.menu) {
      auto* menu = new TMainMenu(&sized);
      new TMenuItem(menu, "&Item");
    }
    if (c.outer) {
      sized.SetOuterSize(c.width, c.height);
    } else {
      sized.SetClientSize(c.width, c.height);
    }
    const RECT outer = WindowRect(sized);
    const RECT area = ClientRect(sized);
    // What Windows says the frame of this style is, at this dpi.
    HWND window = win32::FormHandle(&sized);
    RECT frame = area;
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), c.menu,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    EXPECT_EQ(outer.right - outer.left, frame.right - frame.left);
    EXPECT_EQ(outer.bottom - outer.top, frame.bottom - frame.top);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const LONG want_w = MulDiv(c.width, dpi, 96);
    const LONG want_h = MulDiv(c.height, dpi, 96);
    if (c.outer) {
      EXPECT_EQ(outer.right - outer.left, want_w);
      EXPECT_EQ(outer.bottom - outer.top, want_h);
    } else {
      EXPECT_EQ(area.right, want_w);
      EXPECT_EQ(area.bottom, want_h);
      EXPECT_EQ(sized.ClientWidth(), c.width);
      EXPECT_EQ(sized.ClientHeight(), c.height);
    }
    const bool fixed = c.border != bsSizeable;
    EXPECT_EQ((GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME) == 0, fixed);
    EXPECT_EQ((GetWindowLongPtrW(window, GWL_STYLE) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0, fixed);
  }
}

TEST_F(Win32Port, FirstShowingIsCentredLaterOnesComeBackWhereLeft) {
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  form->Show();
  RECT outer = WindowRect(*form);
  const LONG width = outer.right - outer.left;
  const LONG height = outer.bottom - outer.top;
  EXPECT_EQ(outer.left, work.left + (work.right - work.left - width) / 2);
  EXPECT_EQ(outer.top, work.top + (work.bottom - work.top - height) / 2);
  // Moved by the technician, closed, opened again: where it was left.
  SetWindowPos(win32::FormHandle(form.get()), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  form->Close();
  ASSERT_FALSE(form->Visible());
  form->Show();
  outer = WindowRect(*form);
  EXPECT_EQ(outer.left, 40);
  EXPECT_EQ(outer.top, 30);
  // A designed position holds for the first showing instead of the centre.
  TForm placed(nullptr);
  placed.SetDesignedPosition(605, 242);
  placed.Show();
  outer = WindowRect(placed);
  EXPECT_EQ(outer.left, 605);
  EXPECT_EQ(outer.top, 242);
  placed.Hide();
}

// Every showing of the program's windows, as the technician goes through
// them: the first one centred on the work area (or at the designed place),
// each later one where the window was when it went away, also when
// something moved the hidden window in between (a change of the display
// does), and never at the designed place again.
TEST_F(Win32Port, EachShowingPlacesTheWindowWhereTheRuleSays) {
  struct Case {
    const char* name;
    TFormBorderStyle border;
    bool outer;
    int width;
    int height;
    bool designed;
  };
  const Case kCases[] = {
      {"main window: outer size, designed place", bsSizeable, true, 474, 471, true},
      {"alarms: outer size", bsSizeable, true, 269, 303, false},
      {"port setup: dialog", bsDialog, false, 241, 256, false},
      {"help: dialog", bsDialog, false, 745, 669, false},
      {"wait: no border", bsNone, false, 284, 74, false},
  };
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  const auto at = [](const TForm& shown) {
    const RECT outer = WindowRect(shown);
    return POINT{outer.left, outer.top};
  };
  const auto move_to = [](const TForm& moved, int x, int y) {
    SetWindowPos(win32::FormHandle(&moved), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TForm shown(nullptr);
    shown.SetBorderStyle(c.border);
    if (c.outer) {
      shown.SetOuterSize(c.width, c.height);
    } else {
      shown.SetClientSize(c.width, c.height);
    }
    if (c.designed) shown.SetDesignedPosition(605, 242);
    // Before the first showing the window lies elsewhere: the showing moves it.
    move_to(shown, 3, 5);
    shown.Show();
    const RECT outer = WindowRect(shown);
    const POINT first = at(shown);
    if (c.designed) {
      EXPECT_EQ(first.x, 605);
      EXPECT_EQ(first.y, 242);
    } else {
      EXPECT_EQ(first.x, work.left + (work.right - work.left - (outer.right - outer.left)) / 2);
      EXPECT_EQ(first.y, work.top + (work.bottom - work.top - (outer.bottom - outer.top)) / 2);
    }
    // Dragged, closed, moved while hidden, shown again: where it was left.
    move_to(shown, 40, 30);
    shown.Close();
    ASSERT_FALSE(shown.Visible());
    move_to(shown, 7, 9);
    shown.Show();
    POINT again = at(shown);
    EXPECT_EQ(again.x, 40);
    EXPECT_EQ(again.y, 30);
    // And once more from the next place it was left at.
    move_to(shown, 61, 52);
    shown.Hide();
    move_to(shown, 1, 1);
    shown.Show();
    again = at(shown);
    EXPECT_EQ(again.x, 61);
    EXPECT_EQ(again.y, 52);
    shown.Hide();
  }
}

TEST_F(Win32Port, FocusGoesToTheActiveControlFirstThenBackToTheLastOne) {
  auto* first = new TButton(form.get());
  first->SetBounds(8, 8, 80, 25);
  auto* second = new TButton(form.get());
  second->SetBounds(8, 40, 80, 25);
  auto* edit = new TEdit(form.get());
  edit->SetBounds(8, 80, 80, 21);
  form->SetActiveControl(second);
  ASSERT_TRUE(ShowActive(*form));
  EXPECT_EQ(form->FocusedControl(), second);
  edit->SetFocus();
  form->Hide();
  ASSERT_TRUE(ShowActive(*form));
  EXPECT_EQ(form->FocusedControl(), edit);
  // Deactivated and activated again (another window in between): the same.
  TForm other(nullptr);
  ASSERT_TRUE(ShowActive(other));
  other.Hide();
  ASSERT_TRUE(ShowActive(*form));
  EXPECT_EQ(form->FocusedControl(), edit);
}

TEST_F(Win32Port, FocusedButtonIsDrawnAsTheOneEnterPresses) {
  auto* first = new TButton(form.get());
  first->SetBounds(8, 8, 80, 25);
  auto* second = new TButton(form.get());
  second->SetBounds(8, 40, 80, 25);
  ASSERT_TRUE(ShowActive(*form));
  const auto is_default = [](TButton* button) {
    return (GetWindowLongPtrW(win32::Handle(button), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  };
  first->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(is_default(first));
  EXPECT_FALSE(is_default(second));
  second->SetFocus();
  Application->ProcessMessages();
  EXPECT_FALSE(is_default(first));
  EXPECT_TRUE(is_default(second));
}

TEST_F(Win32Port, EditTextIsInTheAnsiCodePageWithQuestionMarksForTheRest) {
  ASSERT_EQ(GetACP(), 1252U) << "the cases are for the Western code page";
  auto* edit = new TEdit(form.get());
  edit->SetBounds(8, 8, 200, 21);
  struct Case {
    const char* name;
    const wchar_t* shown;
    const char* bytes;
  };
  const Case kCases[] = {
      {"ASCII as it is", L" -1.5e", " -1.5e"},
      {"Latin-1 letters in one byte", L"\u00e9\u00fc", "\xe9\xfc"},
      {"the euro sign of 1252", L"\u20ac", "\x80"},
      {"no look-alike for a letter 1252 lacks", L"\u0100", "?"},
      {"a character 1252 lacks", L"a\u4e2db", "a?b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetWindowTextW(win32::Handle(edit), c.shown);
    EXPECT_EQ(edit->Text(), c.bytes);
  }
  edit->SetText("\xe9\x80");
  wchar_t shown[8] = {};
  GetWindowTextW(win32::Handle(edit), shown, 8);
  EXPECT_STREQ(shown, L"\u00e9\u20ac");
}

// The real system code page: scripts/test-wine.sh runs this with 1252
// (LC_ALL=C.UTF-8) and with 65001 (LC_ALL=hi_IN.UTF-8, UTF-8 as the system
// code page), every conversion checked against Windows' rules.
TEST_F(Win32Port, EditTextIsTheSystemCodePagesBytes) {
  auto* edit = new TEdit(form.get());
  edit->SetBounds(8, 8, 200, 21);
  const UINT cp = GetACP();
  RecordProperty("GetACP", static_cast<int>(cp));
  ASSERT_TRUE(cp == 1252 || cp == CP_UTF8) << "the cases are for 1252 and 65001, not " << cp;
  sys::testing::ConversionRulesChecker checker;
  SetWindowTextW(win32::Handle(edit), L"4000");
  EXPECT_EQ(edit->Text(), "4000");
  SetWindowTextW(win32::Handle(edit), L"\u00c4");
  EXPECT_EQ(edit->Text(), cp == CP_UTF8 ? "\xc3\x84" : "\xc4");
  SetWindowTextW(win32::Handle(edit), L"\u20ac\u4e2d");
  EXPECT_EQ(edit->Text(), cp == CP_UTF8 ? "\xe2\x82\xac\xe4\xb8\xad" : "\x80?");
  edit->SetText(cp == CP_UTF8 ? "\xc3\x84" : "\xc4");
  wchar_t shown[8] = {};
  GetWindowTextW(win32::Handle(edit), shown, 8);
  EXPECT_STREQ(shown, L"\u00c4");
  EXPECT_GT(checker.Calls(), 0);
  for (const std::string& violation : checker.Violations()) ADD_FAILURE() << violation;
}

// On every code page Windows may use as its ANSI code page (GetACP()
// pretended, each conversion checked against Windows' documented rules):
// a typed value comes out as its ASCII bytes, a letter beyond ASCII as the
// page's bytes (UTF-8's with the UTF-8 system code page), and a refused
// conversion is an error, never an empty box.
TEST_F(Win32Port, EditTextFollowsEveryCodePageWindowsMayUse) {
  auto* edit = new TEdit(form.get());
  edit->SetBounds(8, 8, 200, 21);
  for (const unsigned cp : sys::testing::CodePagesToTry()) {
    SCOPED_TRACE("ANSI code page " + std::to_string(cp));
    sys::testing::ConversionRulesChecker checker(cp);
    SetWindowTextW(win32::Handle(edit), L"4000");
    EXPECT_EQ(edit->Text(), "4000");
    SetWindowTextW(win32::Handle(edit), L"\u00c4");
    const std::string letter = edit->Text();
    if (cp == CP_UTF8) {
      EXPECT_EQ(letter, "\xc3\x84");
    }
    if (cp == 1252) {
      EXPECT_EQ(letter, "\xc4");
    }
    edit->SetText("-12");
    wchar_t shown[8] = {};
    GetWindowTextW(win32::Handle(edit), shown, 8);
    EXPECT_STREQ(shown, L"-12");
    edit->SetText(letter);
    EXPECT_EQ(edit->Text(), letter);
    form->SetCaption("M\u00fcller");
    EXPECT_EQ(form->Caption(), "M\u00fcller");
    for (const std::string& violation : checker.Violations()) ADD_FAILURE() << violation;
  }
  sys::testing::ConversionRulesChecker refusing(CP_UTF8);
  SetWindowTextW(win32::Handle(edit), L"4000");
  refusing.FailCall(1, ERROR_INVALID_FLAGS);
  EXPECT_THROW(edit->Text(), sys::EInOutError);
  EXPECT_EQ(edit->Text(), "4000");
}

TEST_F(Win32Port, MemoKeepsItsLinesExactly) {
  auto* memo = new TMemo(form.get());
  memo->SetBounds(8, 8, 280, 150);
  const std::vector<std::string> lines = {"      six blanks first", "", "   -  ends with one blank ", "", "", ""};
  memo->SetLines(lines);
  EXPECT_EQ(memo->Lines(), lines);
  // Read-only: typing changes nothing.
  ASSERT_TRUE(ShowActive(*form));
  memo->SetFocus();
  PostMessageW(win32::Handle(memo), WM_CHAR, 'x', 1);
  Application->ProcessMessages();
  EXPECT_EQ(memo->Lines(), lines);
}

TEST_F(Win32Port, ModalShowingDisablesTheOthersAndEndsWithCancelHoweverClosed) {
  ASSERT_TRUE(ShowActive(*form));
  TForm dialog(nullptr);
  dialog.SetBorderStyle(bsDialog);
  dialog.SetClientSize(120, 60);
  auto* close_button = new TButton(&dialog);
  close_button->SetBounds(8, 8, 80, 25);
  close_button->OnClick = [&](TObject*) { dialog.Close(); };
  struct Case {
    const char* name;
    bool by_close_box;
  };
  for (const Case& c : {Case{"by the close box", true}, Case{"by Close() in a handler", false}}) {
    SCOPED_TRACE(c.name);
    bool others_disabled = false;
    int beeps = -1;
    TTimer act(nullptr);
    act.SetInterval(10);
    act.OnTimer = [&](TObject*) {
      act.SetEnabled(false);
      others_disabled = IsWindowEnabled(win32::FormHandle(form.get())) == FALSE &&
                        IsWindowEnabled(win32::FormHandle(&dialog)) != FALSE;
      // A click on the disabled window, as Windows reports it there.
      const int before = Application->BeepCount();
      SendMessageW(win32::FormHandle(form.get()), WM_SETCURSOR,
                   reinterpret_cast<WPARAM>(win32::FormHandle(form.get())), MAKELPARAM(HTERROR, WM_LBUTTONDOWN));
      beeps = Application->BeepCount() - before;
      if (c.by_close_box) {
        PostMessageW(win32::FormHandle(&dialog), WM_CLOSE, 0, 0);
      } else {
        close_button->Click();
      }
    };
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    EXPECT_TRUE(others_disabled);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(dialog.Visible());
    EXPECT_TRUE(IsWindowEnabled(win32::FormHandle(form.get())));
    EXPECT_EQ(GetActiveWindow(), win32::FormHandle(form.get()));
  }
}

TEST_F(Win32Port, EveryClickOfAQuickPairPressesTheButton) {
  // Two clicks on a button within the double-click time come as down, up,
  // double-click, up; each of them is a press, as with a plain button.
  auto* button = new TButton(form.get());
  button->SetBounds(8, 8, 80, 25);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  ASSERT_TRUE(ShowActive(*form));
  HWND hwnd = win32::Handle(button);
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  PostMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 2);
}

// The port finds the object behind a window in the window's own data, never
// through window properties of its own (an atom search on every message, and under
// Wine a call to its server): no window of a form carries one, and the
// A radio group's items lie above its box (which would paint over them) and
// are laid out inside it, whether the bounds come before the items or after
// them (as a form being built gives them).
TEST_F(Win32Port, RadioItemsLieAboveTheBoxAndInsideIt) {
  auto* bounds_first = new TRadioGroup(form.get());
  bounds_first->SetBounds(8, 8, 120, 90);
  bounds_first->SetItems({"one", "two", "three"});
  auto* items_first = new TRadioGroup(form.get());
  items_first->SetCaption("Set:");
  items_first->SetItems({"one", "two", "three"});
  items_first->SetItemIndex(0);
  items_first->SetBounds(140, 8, 120, 90);
  ASSERT_TRUE(ShowActive(*form));
  for (TRadioGroup* group : {bounds_first, items_first}) {
    HWND frame = win32::Handle(group);
    HWND bottom = GetWindow(GetTopWindow(frame), GW_HWNDLAST);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(bottom, GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
    RECT box;
    GetWindowRect(bottom, &box);
    for (int i = 0; i < 3; ++i) {
      RECT item;
      GetWindowRect(win32::ItemHandle(group, i), &item);
      EXPECT_GT(item.right - item.left, 0) << i;
      EXPECT_GT(item.bottom - item.top, 0) << i;
      EXPECT_TRUE(item.left >= box.left && item.right <= box.right && item.top >= box.top &&
                  item.bottom <= box.bottom)
          << i;
    }
  }
}

// notifications of every kind of control still reach it.
TEST_F(Win32Port, NoWindowOfAFormCarriesAProperty) {
  auto* button = new TButton(form.get());
  button->SetBounds(8, 8, 80, 25);
  auto* group = new TRadioGroup(form.get());
  group->SetBounds(8, 40, 120, 90);
  group->SetItems({"one", "two"});
  auto* edit = new TEdit(form.get());
  edit->SetBounds(140, 8, 60, 21);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  ASSERT_TRUE(ShowActive(*form));
  int properties = 0;
  HWND top = win32::FormHandle(form.get());
  CountProperties(top, reinterpret_cast<LPARAM>(&properties));
  EnumChildWindows(top, &CountProperties, reinterpret_cast<LPARAM>(&properties));
  EXPECT_EQ(properties, 0);
  // Later controls lie above earlier ones.
  EXPECT_EQ(GetTopWindow(top), win32::Handle(edit));
  EXPECT_EQ(GetWindow(win32::Handle(edit), GW_HWNDNEXT), win32::Handle(group));
  EXPECT_EQ(GetWindow(win32::Handle(group), GW_HWNDNEXT), win32::Handle(button));
  SendMessageW(win32::Handle(button), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
  SendMessageW(win32::ItemHandle(group, 1), BM_CLICK, 0, 0);
  EXPECT_EQ(group->ItemIndex(), 1);
  edit->SetText("12");
  EXPECT_GE(changes, 1);
}

TEST_F(Win32Port, NoExceptionCrossesAWindowProcedure) {
  auto* button = new TButton(form.get());
  button->SetBounds(8, 8, 80, 25);
  int reached = 0;
  button->OnClick = [](TObject*) { throw sys::Exception("port failed"); };
  const auto previous = Application->OnException;
  std::string message;
  Application->OnException = [&](std::exception_ptr error) {
    ++reached;
    try {
      std::rethrow_exception(error);
    } catch (const sys::Exception& e) {
      message = e.Message();
    }
  };
  ASSERT_TRUE(ShowActive(*form));
  // A click as the mouse brings it: the handler runs inside the button's
  // notification to the form's window procedure.
  PostMessageW(win32::Handle(button), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(win32::Handle(button), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  Application->ProcessMessages();
  // EAbort is the silent one.
  button->OnClick = [](TObject*) { throw sys::EAbort(); };
  button->Click();
  Application->OnException = previous;
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(message, "port failed");
  EXPECT_TRUE(form->Visible());
}

// The clipboard's text as another program reads it.
std::wstring ClipboardUnicodeText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"(not opened)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

using quorvel::test::ClipboardHolder;

TEST(Win32Clipboard, TextGoesOnAsUnicodeWithCrLfLineEnds) {
  ASSERT_TRUE(Clipboard()->SetAsText("first\nsecond \xC3\xA9\r\nthird\n"));
  EXPECT_EQ(ClipboardUnicodeText(), L"first\r\nsecond \u00e9\r\nthird\r\n");
}

TEST(Win32Clipboard, WaitsBrieflyForAnotherWindowThatHoldsIt) {
  {
    const ClipboardHolder holder(std::chrono::milliseconds(60));
    ASSERT_TRUE(holder.Opened());
    EXPECT_TRUE(Clipboard()->SetAsText("after a moment"));
  }
  EXPECT_EQ(ClipboardUnicodeText(), L"after a moment");
  {
    // Held for longer than the clipboard is tried: the failure is the caller's.
    const ClipboardHolder holder(std::chrono::milliseconds(1500));
    ASSERT_TRUE(holder.Opened());
    EXPECT_FALSE(Clipboard()->SetAsText("never"));
  }
  EXPECT_EQ(ClipboardUnicodeText(), L"after a moment");
}

}  // namespace
}  // namespace quorvel::forms::test
