// TPageControl on Win32: a comctl32 tab control with a read-only multi-line
// EDIT per page. The EDITs are the tab control's own children, so they
// paint above it; the selected page's is shown, the others hidden.
#include "forms/tpagecontrol.h"

#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "forms/win32/gdicache.h"
#include "forms/win32/impl.h"
#include "forms/win32/linebreaks.h"
#include "forms/win32/wintext.h"

namespace quorvel::forms {
namespace win32 {
namespace {

std::wstring TextOf(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

class PageControl final : public NativeControl {
public:
  explicit PageControl(HWND parent) {
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES};
    InitCommonControlsEx(&classes);
    CreateChild(parent, WC_TABCONTROLW, WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN, 0);
  }

  int AddPage(const std::wstring& caption, const std::wstring& text) {
    const int index = static_cast<int>(pages_.size());
    std::wstring label = caption;
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = label.data();
    SendMessageW(Handle(), TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    HWND box = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"",
        WS_CHILD | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 0, 0, 0,
        0, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    Adopt(box);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(L"Courier New", 13, false)), FALSE);
    SendMessageW(box, EM_LIMITTEXT, 0, 0);
    SetWindowTextW(box, WithCrLf(text).c_str());
    pages_.push_back(box);
    Resized();
    Select(index == 0 ? 0 : Current());
    return index;
  }

  int Count() const { return static_cast<int>(pages_.size()); }
  HWND Page(int index) const {
    return index >= 0 && index < Count() ? pages_[static_cast<std::size_t>(index)] : nullptr;
  }

  std::wstring Caption(int index) const {
    wchar_t text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = static_cast<int>(std::size(text));
    if (!SendMessageW(Handle(), TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) {
      return {};
    }
    return text;
  }

  int Current() const { return static_cast<int>(SendMessageW(Handle(), TCM_GETCURSEL, 0, 0)); }

  void Select(int index) {
    SendMessageW(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    ShowCurrent();
  }

  bool TakesFocus() const override { return true; }

  bool Notify(const NMHDR& header, LRESULT& result) override {
    if (header.code != static_cast<UINT>(TCN_SELCHANGE)) return false;
    ShowCurrent();
    result = 0;
    return true;
  }

protected:
  void Resized() override {
    RECT inside;
    GetClientRect(Handle(), &inside);
    SendMessageW(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inside));
    for (HWND box : pages_) {
      SetWindowPos(box, nullptr, inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

private:
  void ShowCurrent() {
    const int current = Current();
    for (int i = 0; i < Count(); ++i) ShowWindow(Page(i), i == current ? SW_SHOW : SW_HIDE);
  }

  std::vector<HWND> pages_;  // children of the tab control, destroyed with it
};

HWND PageHandle(const TPageControl* pages, int index) {
  return pages != nullptr ? NativeOf<PageControl>(*pages).Page(index) : nullptr;
}

}  // namespace win32

TPageControl::TPageControl(TForm* form) : TControl(form) {
  impl_ = win32::MakeImpl(form, std::make_unique<win32::PageControl>(win32::FormHandle(form)));
}

int TPageControl::AddPage(const std::string& caption, const std::string& text) {
  return win32::NativeOf<win32::PageControl>(*this).AddPage(win32::Widen(caption), win32::Widen(text));
}

int TPageControl::PageCount() const { return win32::NativeOf<win32::PageControl>(*this).Count(); }

std::string TPageControl::PageCaption(int index) const {
  return win32::Narrow(win32::NativeOf<win32::PageControl>(*this).Caption(index));
}

std::string TPageControl::PageText(int index) const {
  HWND box = win32::NativeOf<win32::PageControl>(*this).Page(index);
  return box != nullptr ? win32::Narrow(win32::WithoutCr(win32::TextOf(box))) : std::string();
}

void TPageControl::SetPageText(int index, const std::string& text) {
  if (HWND box = win32::NativeOf<win32::PageControl>(*this).Page(index)) {
    SetWindowTextW(box, win32::WithCrLf(win32::Widen(text)).c_str());
  }
}

int TPageControl::ActivePageIndex() const { return win32::NativeOf<win32::PageControl>(*this).Current(); }

void TPageControl::SetActivePageIndex(int index) { win32::NativeOf<win32::PageControl>(*this).Select(index); }

}  // namespace quorvel::forms
