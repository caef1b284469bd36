#pragma once
// For the Win32 tests: what a screen reader reads of a window, read as it
// reads it (oleacc's AccessibleObjectFromWindow on the window's client
// object), and a table of such readings checked in one place.
//
// The form layer adds names, descriptions and roles as direct annotations.
// Where the system's annotation service refuses them (Wine's answers
// E_NOTIMPL, and its client objects all have the role client), the table
// check holds to what the proxies work out themselves (a button's, label's
// or window's name from its text) and returns what they show in place of
// the rest, for the test to print; it fails on nothing it cannot see.
//
// Needs ole32, oleacc and oleaut32.

#include <windows.h>

#include <objbase.h>
#include <initguid.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>

namespace quorvel::test {

struct ClientObject {
  bool found = false;
  std::wstring name;
  std::wstring description;
  long role = 0;
};

// hwnd's client object: its name, description and role.
inline ClientObject ReadClientObject(HWND hwnd) {
  ClientObject read;
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                        reinterpret_cast<void**>(&object))) ||
      object == nullptr) {
    return read;
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  const auto text = [&](HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), std::wstring& into) {
    BSTR value = nullptr;
    if ((object->*get)(self, &value) == S_OK && value != nullptr) into.assign(value, SysStringLen(value));
    if (value != nullptr) SysFreeString(value);
  };
  text(&IAccessible::get_accName, read.name);
  text(&IAccessible::get_accDescription, read.description);
  VARIANT role{};
  if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) read.role = role.lVal;
  object->Release();
  read.found = true;
  return read;
}

// Whether this system's oleacc takes direct annotations at all, asked on a
// window of its own (nothing of the program's is touched).
inline bool AnnotationsTaken() {
  // Every successful CoInitializeEx, S_FALSE too, is balanced by
  // CoUninitialize; a thread in another apartment already has COM.
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool taken = false;
  IAccPropServices* service = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                 reinterpret_cast<void**>(&service)))) {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    taken = SUCCEEDED(
        service->SetHwndPropStr(probe, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME, L"probe"));
    service->ClearHwndProps(probe, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &PROPID_ACC_NAME, 1);
    DestroyWindow(probe);
    service->Release();
  }
  if (SUCCEEDED(apartment)) CoUninitialize();
  return taken;
}

inline std::string AsciiOf(const std::wstring& wide) {
  std::string narrow;
  for (const wchar_t c : wide) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return narrow;
}

// One object of a window, as a screen reader must get it.
struct AccessibleRow {
  const char* what;
  HWND hwnd;
  const wchar_t* name;
  long role;
  // The name is the form layer's annotation, not the proxy's own.
  bool annotated_name = false;
  // An annotated description; empty: not checked (the proxy's own).
  const wchar_t* description = L"";
};

// Checks every row: the names the proxies work out themselves everywhere;
// the annotated names and descriptions, and every role, where annotations
// are taken. Returns, where they are not, what this system shows instead of
// the rest, one line a difference (empty where all shows).
inline std::string CheckAccessibleTable(std::span<const AccessibleRow> rows) {
  const bool annotations = AnnotationsTaken();
  std::string not_shown;
  const auto differs = [&](const AccessibleRow& row, const std::string& what) {
    if (annotations) {
      ADD_FAILURE() << row.what << ": " << what;
      return;
    }
    not_shown += std::string("\n  ") + row.what + ": " + what;
  };
  for (const AccessibleRow& row : rows) {
    SCOPED_TRACE(row.what);
    const ClientObject read = ReadClientObject(row.hwnd);
    if (!read.found) {
      ADD_FAILURE() << row.what << ": no accessible object";
      continue;
    }
    if (read.name != row.name) {
      const std::string what = "name \"" + AsciiOf(read.name) + "\", not \"" + AsciiOf(row.name) + "\"";
      if (row.annotated_name) {
        differs(row, what);
      } else {
        ADD_FAILURE() << row.what << ": " << what;
      }
    }
    if (*row.description != L'\0' && read.description != row.description) {
      differs(row, "description \"" + AsciiOf(read.description) + "\", not \"" + AsciiOf(row.description) + "\"");
    }
    if (read.role != row.role) {
      differs(row, "role " + std::to_string(read.role) + ", not " + std::to_string(row.role));
    }
  }
  return not_shown;
}

// For a test that checked a table: what this system did not show, printed
// and kept in the test's XML result (property "not_shown").
inline void ReportNotShown(const std::string& not_shown) {
  if (not_shown.empty()) return;
  std::printf("This oleacc takes no annotations (IAccPropServices refuses them); it shows:%s\n", not_shown.c_str());
  ::testing::Test::RecordProperty("not_shown", not_shown);
}

}  // namespace quorvel::test
