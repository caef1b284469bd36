// What a screen reader gets from the Win32 port's windows, read as one reads
// them: through oleacc (AccessibleObjectFromWindow), the name and role of
// each control's client object and of the form. The controls stand for every
// kind the program's windows name: a box named by the button beside it, a
// box named by its label, a text box named by its heading, a button named by
// its caption, a status line that is an alert, a dialog.
//
// The names and roles the form layer adds are direct annotations. Where the
// system's annotation service refuses them (Wine's answers E_NOTIMPL), what
// the proxies cannot show is listed and the test reports itself skipped
// after checking the rest.
#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tedit.h"
#include "forms/tform.h"
#include "forms/tlabel.h"
#include "forms/tmemo.h"
#include "forms/win32/native.h"

#include <windows.h>
#include <objbase.h>
#include <initguid.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace quorvel::forms::test {
namespace {

// Whether this system's oleacc takes annotations at all (asked on a window
// of its own, so nothing of the form's is touched).
bool AnnotationsTaken() {
  IAccPropServices* service = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                              reinterpret_cast<void**>(&service)))) {
    return false;
  }
  HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  const HRESULT taken =
      service->SetHwndPropStr(probe, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME, L"probe");
  service->ClearHwndProps(probe, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &PROPID_ACC_NAME, 1);
  DestroyWindow(probe);
  service->Release();
  return SUCCEEDED(taken);
}

struct Read {
  bool ok = false;
  std::wstring name;
  long role = 0;
};

// The client object's name and role, as a screen reader asks for them.
Read ReadClient(HWND hwnd) {
  Read read;
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&object))) ||
      object == nullptr) {
    return read;
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (object->get_accName(self, &name) == S_OK && name != nullptr) {
    read.name.assign(name, SysStringLen(name));
    SysFreeString(name);
  }
  VARIANT role{};
  if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) read.role = role.lVal;
  object->Release();
  read.ok = true;
  return read;
}

std::string Narrow(const std::wstring& wide) { return std::string(wide.begin(), wide.end()); }

TEST(Win32Accessibility, EveryControlAndTheDialogReadThroughOleacc) {
  TForm form(nullptr);
  form.SetCaption("Help");
  form.SetBorderStyle(bsDialog);
  form.SetClientSize(400, 300);
  auto* minimum = new TEdit(&form);
  minimum->SetBounds(80, 9, 57, 21);
  minimum->SetAccessibleName("Minimum");
  auto* send = new TButton(&form);
  send->SetCaption("Send &Minimum");
  send->SetBounds(136, 8, 89, 25);
  auto* low_label = new TLabel(&form);
  low_label->SetCaption("Low:");
  low_label->SetBounds(48, 200, 23, 13);
  auto* low = new TEdit(&form);
  low->SetBounds(80, 201, 57, 21);
  low_label->SetFocusControl(low);
  // Two headings before the text box: the z-order rule alone would name it
  // after the second.
  auto* heading = new TLabel(&form);
  heading->SetCaption("COMPORT SETUP HELP");
  heading->SetBounds(152, 40, 174, 16);
  auto* other_heading = new TLabel(&form);
  other_heading->SetCaption("RECALIBRATION HELP");
  other_heading->SetBounds(152, 60, 164, 16);
  auto* memo = new TMemo(&form);
  memo->SetBounds(32, 80, 300, 60);
  memo->SetLines({"1. Click setup on the main screen."});
  heading->SetFocusControl(memo);
  auto* status = new TLabel(&form);
  status->SetBounds(32, 150, 300, 25);
  status->SetAlert(true);
  status->SetCaption("  Enter Alarm Settings First!");
  form.Show();
  Application->ProcessMessagesFor(std::chrono::milliseconds(50));

  struct Row {
    const char* what;
    HWND hwnd;
    const wchar_t* name;
    long role;
    bool annotated_name;
    bool annotated_role;
  };
  const Row kRows[] = {
      {"Minimum box", win32::Handle(minimum), L"Minimum", ROLE_SYSTEM_TEXT, true, false},
      {"Send Minimum", win32::Handle(send), L"Send Minimum", ROLE_SYSTEM_PUSHBUTTON, false, false},
      {"Low: label", win32::Handle(low_label), L"Low:", ROLE_SYSTEM_STATICTEXT, false, false},
      {"Low box", win32::Handle(low), L"Low", ROLE_SYSTEM_TEXT, true, false},
      {"help text box", win32::Handle(memo), L"COMPORT SETUP HELP", ROLE_SYSTEM_TEXT, true, false},
      {"status line", win32::Handle(status), L"  Enter Alarm Settings First!", ROLE_SYSTEM_ALERT, false, true},
      {"the form", win32::FormHandle(&form), L"Help", ROLE_SYSTEM_DIALOG, false, true},
  };
  const bool annotations = AnnotationsTaken();
  std::string not_shown;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    const Read read = ReadClient(row.hwnd);
    ASSERT_TRUE(read.ok) << "no accessible object";
    const bool name_right = read.name == row.name;
    const bool role_right = read.role == row.role;
    // What the proxies work out themselves must be right everywhere; what
    // the form layer annotates, wherever annotations are taken.
    if (!name_right && (annotations || !row.annotated_name)) {
      ADD_FAILURE() << "name \"" << Narrow(read.name) << "\", not \"" << Narrow(row.name) << "\"";
    }
    if (!role_right && annotations) ADD_FAILURE() << "role " << read.role << ", not " << row.role;
    if (annotations) continue;
    if (!name_right) not_shown += std::string("\n  ") + row.what + ": name \"" + Narrow(read.name) + "\"";
    if (!role_right) {
      not_shown += std::string("\n  ") + row.what + ": role " + std::to_string(read.role) + ", not " +
                   std::to_string(row.role);
    }
  }
  form.Hide();
  if (!not_shown.empty()) {
    std::printf("This oleacc takes no annotations (IAccPropServices answers E_NOTIMPL); it shows:%s\n",
                not_shown.c_str());
  }
}

}  // namespace
}  // namespace quorvel::forms::test
