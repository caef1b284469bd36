// When the Win32 port makes a form's native windows: none while the form
// is only built, all of them at its first showing or at the first call that
// needs a handle, once; and what was set before they existed is what they
// show, and what the getters answer before and after.
#include "forms/editlimit.h"
#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tedit.h"
#include "forms/tform.h"
#include "forms/tlabel.h"
#include "forms/tmainmenu.h"
#include "forms/tmemo.h"
#include "forms/tpagecontrol.h"
#include "forms/tradiogroup.h"
#include "forms/win32/gdicache.h"
#include "forms/win32/native.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace quorvel::forms::test {
namespace {

BOOL CALLBACK CountOne(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

// The thread's form windows and every window inside them (not Wine's own
// helper windows, which it makes as it likes).
int FormWindowCount() {
  int count = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND top, LPARAM n) -> BOOL {
        wchar_t name[32] = {};
        GetClassNameW(top, name, 32);
        if (std::wstring(name) != L"QuorvelForm") return TRUE;
        ++*reinterpret_cast<int*>(n);
        EnumChildWindows(top, &CountOne, n);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

std::wstring Text(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

// The control's place in its parent's client area, device pixels.
RECT PlaceInParent(HWND hwnd) {
  RECT at;
  GetWindowRect(hwnd, &at);
  MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&at), 2);
  return at;
}

bool HasStyle(HWND hwnd, LONG_PTR style) { return (GetWindowLongPtrW(hwnd, GWL_STYLE) & style) == style; }

// A dialog form with one kind of control on it, never shown yet.
std::unique_ptr<TForm> NewForm() {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetCaption("windows made when needed");
  form->SetBorderStyle(bsDialog);
  form->SetClientSize(300, 220);
  return form;
}

// Shows form and runs what its showing posted.
void ShowNow(TForm& form) {
  form.Show();
  Application->ProcessMessages();
}

// Everything the program's forms set on their controls, set while the form
// has no window, is on the windows once they are made.
TEST(Win32Windows, StateSetBeforeTheWindowsExistIsOnThemOnceMade) {
  struct Case {
    const char* name;
    std::function<TControl*(TForm*)> build;  // sets the state on a form without windows
    std::function<void(TForm*, TControl*)> check;  // on the windows, the form shown
  };
  const Case kCases[] = {
      {"button caption, bounds",
       [](TForm* form) {
         auto* button = new TButton(form);
         button->SetCaption("&Send");
         button->SetBounds(12, 34, 75, 25);
         return button;
       },
       [](TForm*, TControl* control) {
         HWND button = win32::Handle(control);
         EXPECT_EQ(Text(button), L"&Send");
         const RECT at = PlaceInParent(button);
         EXPECT_EQ(at.left, win32::Scale(12));
         EXPECT_EQ(at.top, win32::Scale(34));
         EXPECT_EQ(at.right - at.left, win32::Scale(75));
         EXPECT_EQ(at.bottom - at.top, win32::Scale(25));
       }},
      {"disabled, hidden",
       [](TForm* form) {
         auto* button = new TButton(form);
         button->SetBounds(8, 8, 75, 25);
         button->SetEnabled(false);
         button->SetVisible(false);
         return button;
       },
       [](TForm* form, TControl* control) {
         EXPECT_TRUE(IsWindowVisible(win32::FormHandle(form)));
         EXPECT_FALSE(IsWindowEnabled(win32::Handle(control)));
         EXPECT_FALSE(IsWindowVisible(win32::Handle(control)));
       }},
      {"font",
       [](TForm* form) {
         auto* label = new TLabel(form);
         label->SetBounds(8, 8, 100, 20);
         label->SetFont(TFont{.name = "Arial", .height_px = 16, .bold = true});
         return label;
       },
       [](TForm*, TControl* control) {
         const auto font = reinterpret_cast<HFONT>(SendMessageW(win32::Handle(control), WM_GETFONT, 0, 0));
         EXPECT_EQ(font, win32::FontFor(L"Arial", 16, true));
       }},
      {"check box checked",
       [](TForm* form) {
         auto* box = new TCheckBox(form);
         box->SetCaption("&Loop");
         box->SetBounds(8, 8, 100, 20);
         box->SetChecked(true);
         return box;
       },
       [](TForm*, TControl* control) {
         EXPECT_EQ(Text(win32::Handle(control)), L"&Loop");
         EXPECT_EQ(SendMessageW(win32::Handle(control), BM_GETCHECK, 0, 0), BST_CHECKED);
       }},
      {"edit text, limit, caret after the text",
       [](TForm* form) {
         auto* edit = new TEdit(form);
         edit->SetBounds(8, 8, 100, 21);
         edit->SetMaxLength(5);
         edit->SetText("1234");
         return edit;
       },
       [](TForm*, TControl* control) {
         HWND box = win32::Handle(control);
         EXPECT_EQ(Text(box), L"1234");
         EXPECT_EQ(static_cast<int>(SendMessageW(box, EM_GETLIMITTEXT, 0, 0)), NativeEditLimit(5, 4, 0));
         DWORD start = 0;
         DWORD end = 0;
         SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
         EXPECT_EQ(start, 4u);
         EXPECT_EQ(end, 4u);
       }},
      {"label caption, word wrap",
       [](TForm* form) {
         auto* label = new TLabel(form);
         label->SetBounds(8, 8, 100, 40);
         label->SetCaption("a & b");
         label->SetWordWrap(true);
         return label;
       },
       [](TForm*, TControl* control) {
         HWND label = win32::Handle(control);
         EXPECT_EQ(Text(label), L"a & b");
         EXPECT_EQ(GetWindowLongPtrW(label, GWL_STYLE) & SS_TYPEMASK, SS_LEFT);
       }},
      {"memo lines",
       [](TForm* form) {
         auto* memo = new TMemo(form);
         memo->SetBounds(8, 8, 200, 80);
         memo->SetLines({"first", "", "third"});
         return memo;
       },
       [](TForm*, TControl* control) { EXPECT_EQ(Text(win32::Handle(control)), L"first\r\n\r\nthird"); }},
      {"radio group caption, items, choice",
       [](TForm* form) {
         auto* group = new TRadioGroup(form);
         group->SetCaption("Set:");
         group->SetItems({"one", "two", "three"});
         group->SetItemIndex(1);
         group->SetBounds(8, 8, 120, 90);
         return group;
       },
       [](TForm*, TControl* control) {
         const auto* group = static_cast<TRadioGroup*>(control);
         const wchar_t* kTexts[] = {L"one", L"two", L"three"};
         for (int i = 0; i < 3; ++i) {
           HWND item = win32::ItemHandle(group, i);
           EXPECT_EQ(Text(item), kTexts[i]) << i;
           EXPECT_EQ(SendMessageW(item, BM_GETCHECK, 0, 0), i == 1 ? BST_CHECKED : BST_UNCHECKED) << i;
           EXPECT_EQ(HasStyle(item, WS_TABSTOP), i == 1) << i;
           RECT place = PlaceInParent(item);
           EXPECT_GT(place.right - place.left, 0) << i;
           EXPECT_GT(place.top, 0) << i;
         }
         HWND box = GetWindow(win32::ItemHandle(group, 0), GW_HWNDLAST);
         EXPECT_EQ(GetWindowLongPtrW(box, GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
         EXPECT_EQ(Text(box), L"Set:");
       }},
      {"radio group disabled",
       [](TForm* form) {
         auto* group = new TRadioGroup(form);
         group->SetItems({"one", "two"});
         group->SetBounds(8, 8, 120, 90);
         group->SetEnabled(false);
         return group;
       },
       [](TForm*, TControl* control) {
         const auto* group = static_cast<TRadioGroup*>(control);
         EXPECT_FALSE(IsWindowEnabled(win32::ItemHandle(group, 0)));
         EXPECT_FALSE(IsWindowEnabled(win32::ItemHandle(group, 1)));
       }},
      {"page control pages, page shown",
       [](TForm* form) {
         auto* pages = new TPageControl(form);
         pages->SetBounds(8, 8, 260, 180);
         pages->AddPage("&One", "first\nline");
         pages->AddPage("&Two", "second");
         pages->SetActivePageIndex(1);
         return pages;
       },
       [](TForm*, TControl* control) {
         const auto* pages = static_cast<TPageControl*>(control);
         HWND tabs = win32::Handle(control);
         EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
         EXPECT_EQ(SendMessageW(tabs, TCM_GETCURSEL, 0, 0), 1);
         EXPECT_FALSE(IsWindowVisible(win32::PageHandle(pages, 0)));
         EXPECT_TRUE(IsWindowVisible(win32::PageHandle(pages, 1)));
         EXPECT_EQ(Text(win32::PageHandle(pages, 0)), L"first\r\nline");
         RECT page = PlaceInParent(win32::PageHandle(pages, 1));
         EXPECT_GT(page.right - page.left, 0);
         EXPECT_GT(page.top, 0);  // below the tabs
       }},
      {"form caption, client size, menu",
       [](TForm* form) {
         form->SetCaption("Later caption");
         form->SetBorderStyle(bsSizeable);
         form->SetClientSize(280, 190);
         auto* menu = new TMainMenu(form);
         new TMenuItem(menu, "&File");
         new TMenuItem(menu, "&Help");
         return nullptr;
       },
       [](TForm* form, TControl*) {
         HWND window = win32::FormHandle(form);
         EXPECT_EQ(Text(window), L"Later caption");
         EXPECT_TRUE(HasStyle(window, WS_THICKFRAME));
         RECT area;
         GetClientRect(window, &area);
         EXPECT_EQ(area.right, win32::Scale(280));
         EXPECT_EQ(area.bottom, win32::Scale(190));
         EXPECT_EQ(GetMenuItemCount(GetMenu(window)), 2);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int before = FormWindowCount();
    auto form = NewForm();
    TControl* control = c.build(form.get());
    EXPECT_EQ(FormWindowCount(), before);
    ShowNow(*form);
    c.check(form.get(), control);
    form->Hide();
  }
}

// A getter answers what was set while there is no window, and the same
// once the windows exist; where the user changes the state in the window,
// it follows the window.
TEST(Win32Windows, GettersAnswerBeforeAndAfterTheWindowsExist) {
  auto form = NewForm();
  auto* edit = new TEdit(form.get());
  edit->SetBounds(8, 8, 100, 21);
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->SetText("12.5");
  auto* box = new TCheckBox(form.get());
  box->SetBounds(8, 40, 100, 20);
  box->SetChecked(true);
  auto* group = new TRadioGroup(form.get());
  group->SetBounds(8, 70, 120, 90);
  group->SetItems({"one", "two", "three"});
  group->SetItemIndex(2);
  auto* memo = new TMemo(form.get());
  memo->SetBounds(140, 8, 150, 60);
  memo->SetLines({"a", "b"});
  auto* pages = new TPageControl(form.get());
  pages->SetBounds(140, 80, 150, 120);
  pages->AddPage("One", "x");
  pages->AddPage("Two", "y\nz");
  pages->SetActivePageIndex(1);
  const int before = FormWindowCount();

  auto expect_state = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(edit->Text(), sys::AnsiString("12.5"));
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(group->ItemCount(), 3);
    EXPECT_EQ(group->ItemIndex(), 2);
    EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(pages->PageCaption(1), "Two");
    EXPECT_EQ(pages->PageText(1), "y\nz");
    EXPECT_EQ(pages->ActivePageIndex(), 1);
    EXPECT_EQ(edit->Left(), 8);
    EXPECT_TRUE(edit->Enabled());
    EXPECT_EQ(form->Caption(), "windows made when needed");
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 220);
  };
  expect_state("no windows");
  // Setting the text runs OnChange as the box itself would.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(FormWindowCount(), before);
  ShowNow(*form);
  expect_state("shown");

  // What the user changes in the windows.
  SetWindowTextW(win32::Handle(edit), L"7");
  EXPECT_EQ(edit->Text(), sys::AnsiString("7"));
  SendMessageW(win32::Handle(box), BM_CLICK, 0, 0);
  EXPECT_FALSE(box->Checked());
  SendMessageW(win32::ItemHandle(group, 0), BM_CLICK, 0, 0);
  EXPECT_EQ(group->ItemIndex(), 0);
  form->Hide();
}

// A form built with every kind of control and all that the program sets on
// them makes no window until it is shown; its showing makes them all.
TEST(Win32Windows, AFormNeverShownMakesNoWindow) {
  const int before = FormWindowCount();
  auto form = NewForm();
  auto* menu = new TMainMenu(form.get());
  auto* file = new TMenuItem(menu, "&File");
  new TMenuItem(file, "E&xit");
  auto* label = new TLabel(form.get());
  label->SetCaption("&Value:");
  label->SetBounds(8, 8, 60, 16);
  auto* edit = new TEdit(form.get());
  edit->SetBounds(70, 8, 80, 21);
  edit->SetText("1");
  edit->SetMaxLength(4);
  label->SetFocusControl(edit);
  auto* status = new TLabel(form.get());
  status->SetBounds(8, 190, 200, 16);
  status->SetAlert(true);
  status->SetCaption("Ready");
  auto* button = new TButton(form.get());
  button->SetCaption("&Send");
  button->SetBounds(160, 8, 75, 25);
  auto* group = new TRadioGroup(form.get());
  group->SetItems({"one", "two"});
  group->SetItemIndex(0);
  group->SetBounds(8, 40, 120, 80);
  auto* box = new TCheckBox(form.get());
  box->SetBounds(140, 40, 100, 20);
  box->SetChecked(true);
  auto* memo = new TMemo(form.get());
  memo->SetBounds(140, 70, 150, 50);
  auto* pages = new TPageControl(form.get());
  pages->SetBounds(8, 125, 150, 60);
  pages->AddPage("One", "x");
  form->SetTabOrder({edit, button, group, box});
  form->SetActiveControl(edit);
  form->SetColor(clBtnFace);
  form->SetFont(TFont{});
  form->SetDesignedPosition(40, 40);
  EXPECT_EQ(FormWindowCount(), before);
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->FocusedControl(), nullptr);

  ShowNow(*form);
  // The form, its eight controls, the two radio items and the group's box,
  // the page's text box (the main form may have been made with it, as the
  // owner).
  EXPECT_GE(FormWindowCount() - before, 1 + 8 + 3 + 1);
  // The active control has the focus at the first showing.
  EXPECT_TRUE(edit->Focused());
  form->Hide();
}

// The first call that needs a handle makes the form's windows, all at
// once; its showing later makes no more and shows those same windows, as
// every later showing does.
TEST(Win32Windows, FirstHandleUseMakesTheWindowsOnce) {
  struct Case {
    const char* name;
    std::function<void(TForm*, TButton*, TRadioGroup*, TMainMenu*)> use;
  };
  const Case kCases[] = {
      {"the form's handle", [](TForm* form, TButton*, TRadioGroup*, TMainMenu*) { win32::FormHandle(form); }},
      {"a control's handle", [](TForm*, TButton* button, TRadioGroup*, TMainMenu*) { win32::Handle(button); }},
      {"a radio item's handle",
       [](TForm*, TButton*, TRadioGroup* group, TMainMenu*) { EXPECT_NE(win32::ItemHandle(group, 1), nullptr); }},
      {"the menu's handle",
       [](TForm*, TButton*, TRadioGroup*, TMainMenu* menu) { EXPECT_NE(win32::MenuHandle(menu), nullptr); }},
      {"a control's SetFocus", [](TForm*, TButton* button, TRadioGroup*, TMainMenu*) { button->SetFocus(); }},
      {"the outer bounds", [](TForm* form, TButton*, TRadioGroup*, TMainMenu*) { form->OuterBounds(); }},
      {"the client size of an outer size",
       [](TForm* form, TButton*, TRadioGroup*, TMainMenu*) {
         form->SetOuterSize(320, 260);
         EXPECT_GT(form->ClientWidth(), 0);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int before = FormWindowCount();
    auto form = NewForm();
    auto* menu = new TMainMenu(form.get());
    new TMenuItem(menu, "&File");
    auto* button = new TButton(form.get());
    button->SetBounds(8, 8, 75, 25);
    auto* group = new TRadioGroup(form.get());
    group->SetItems({"one", "two"});
    group->SetBounds(8, 40, 120, 80);
    EXPECT_EQ(FormWindowCount(), before);
    c.use(form.get(), button, group, menu);
    const int made = FormWindowCount();
    // The form, the button, the group's frame, box and two items.
    EXPECT_GE(made - before, 6);
    HWND window = win32::FormHandle(form.get());
    HWND button_window = win32::Handle(button);
    ShowNow(*form);
    EXPECT_EQ(FormWindowCount(), made);
    EXPECT_EQ(win32::FormHandle(form.get()), window);
    EXPECT_EQ(win32::Handle(button), button_window);
    EXPECT_TRUE(IsWindowVisible(button_window));
    form->Hide();
    ShowNow(*form);
    EXPECT_EQ(FormWindowCount(), made);
    EXPECT_EQ(win32::Handle(button), button_window);
    form->Hide();
  }
}

}  // namespace
}  // namespace quorvel::forms::test
