// TPageControl on Win32: a comctl32 tab control with a read-only multi-line
// EDIT per page. The EDITs are the tab control's own children, so they
// paint above it; the selected page's is shown, the others hidden. Each EDIT
// is named after its tab by a direct annotation: the proxy would name an
// edit box after a static text before it, and there is none.
#include "forms/tpagecontrol.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "forms/accessiblename.h"
#include "forms/win32/gdicache.h"
#include "forms/win32/impl.h"
#include "forms/win32/linebreaks.h"
#include "forms/win32/wintext.h"
#include "sys/exception.h"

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

// Registers the tab control's class with comctl32, loaded here by its full
// path in the system folder: the program imports nothing from it, so it is
// loaded only when a page control makes its window (at a report's details),
// not at every start. True when the class is there.
bool TabClassRegistered() {
  static const bool registered = [] {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    const std::wstring path = std::wstring(folder, length) + L"\\comctl32.dll";
    HMODULE library = LoadLibraryW(path.c_str());
    if (library == nullptr) return false;
    using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = reinterpret_cast<InitFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES};
    return init != nullptr && init(&classes) != FALSE;
  }();
  return registered;
}

}  // namespace

// The pages' captions and texts and the selected page are kept here until
// the tab control has its window; then the tab control is made with its
// tabs, and each page's box inside it, only the selected one shown.
class PageControl final : public NativeControl {
public:
  PageControl() = default;

  int AddPage(const std::wstring& caption, const std::wstring& text) {
    const int index = Count();
    pages_.push_back(Page{.caption = caption, .text = text});
    if (index == 0) current_ = 0;
    if (!Created()) return index;
    InsertTab(index);
    MakeBox(index, Inside());
    Select(index == 0 ? 0 : Current());
    return index;
  }

  int Count() const { return static_cast<int>(pages_.size()); }
  HWND Box(int index) const { return Valid(index) ? pages_[static_cast<std::size_t>(index)].box : nullptr; }

  std::wstring Caption(int index) const {
    return Valid(index) ? pages_[static_cast<std::size_t>(index)].caption : std::wstring();
  }

  std::wstring Text(int index) const {
    if (!Valid(index)) return {};
    const Page& page = pages_[static_cast<std::size_t>(index)];
    return WithoutCr(page.box != nullptr ? TextOf(page.box) : WithCrLf(page.text));
  }

  void SetText(int index, const std::wstring& text) {
    if (!Valid(index)) return;
    Page& page = pages_[static_cast<std::size_t>(index)];
    page.text = text;
    if (page.box != nullptr) SetWindowTextW(page.box, WithCrLf(text).c_str());
  }

  int Current() const {
    if (!Created()) return current_;
    return static_cast<int>(SendMessageW(Handle(), TCM_GETCURSEL, 0, 0));
  }

  void Select(int index) {
    if (!Created()) {
      // As the tab control takes it: out of range changes nothing.
      if (Valid(index)) current_ = index;
      return;
    }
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

  void ClearAnnotations() override {
    if (AccessibilityAnnotations* annotations = Annotations()) {
      for (const Page& page : pages_) {
        if (page.box != nullptr) annotations->Clear(page.box);
      }
    }
    NativeControl::ClearAnnotations();
  }

protected:
  void CreateWindows(HWND parent) override {
    if (!TabClassRegistered()) throw sys::Exception("Cannot load the common controls for a page control");
    HWND tabs = CreateMain(parent, WC_TABCONTROLW, WS_TABSTOP | WS_CLIPCHILDREN, 0);
    for (int i = 0; i < Count(); ++i) InsertTab(i);
    if (current_ >= 0) SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(current_), 0);
    const RECT inside = Inside();
    for (int i = 0; i < Count(); ++i) MakeBox(i, inside);
  }

  void Resized() override {
    const RECT inside = Inside();
    for (const Page& page : pages_) {
      SetWindowPos(page.box, nullptr, inside.left, inside.top, inside.right - inside.left,
                   inside.bottom - inside.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

private:
  struct Page {
    std::wstring caption;
    std::wstring text;   // as set; the box's own once it exists
    HWND box = nullptr;  // a child of the tab control, destroyed with it
  };

  bool Valid(int index) const { return index >= 0 && index < Count(); }

  // The tab control's display area, in its client coordinates.
  RECT Inside() const {
    RECT inside;
    GetClientRect(Handle(), &inside);
    SendMessageW(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inside));
    return inside;
  }

  void InsertTab(int index) {
    std::wstring label = pages_[static_cast<std::size_t>(index)].caption;
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = label.data();
    SendMessageW(Handle(), TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  }

  void MakeBox(int index, const RECT& inside) {
    Page& page = pages_[static_cast<std::size_t>(index)];
    const DWORD shown = index == current_ ? WS_VISIBLE : 0;
    HWND box = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", WithCrLf(page.text).c_str(),
        WS_CHILD | shown | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
        inside.left, inside.top, inside.right - inside.left, inside.bottom - inside.top, Handle(), nullptr,
        GetModuleHandleW(nullptr), nullptr);
    if (box == nullptr) throw sys::Exception("Cannot create a page of the page control");
    Adopt(box);
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(L"Courier New", 13, false)), FALSE);
    SendMessageW(box, EM_LIMITTEXT, 0, 0);
    page.box = box;
    if (AccessibilityAnnotations* annotations = Annotations()) {
      annotations->SetText(box, Widen(NameFromLabelCaption(Narrow(page.caption))), L"");
    }
  }

  void ShowCurrent() {
    const int current = Current();
    current_ = current;
    for (int i = 0; i < Count(); ++i) ShowWindow(Box(i), i == current ? SW_SHOW : SW_HIDE);
  }

  std::vector<Page> pages_;
  int current_ = -1;
};

HWND PageHandle(const TPageControl* pages, int index) {
  if (pages == nullptr) return nullptr;
  auto& native = NativeOf<PageControl>(*pages);
  native.NeedHandle();
  return native.Box(index);
}

}  // namespace win32

TPageControl::TPageControl(TForm* form) : TControl(form) {
  impl_ = win32::MakeImpl(form, std::make_unique<win32::PageControl>());
}

int TPageControl::AddPage(const std::string& caption, const std::string& text) {
  return win32::NativeOf<win32::PageControl>(*this).AddPage(win32::Widen(caption), win32::Widen(text));
}

int TPageControl::PageCount() const { return win32::NativeOf<win32::PageControl>(*this).Count(); }

std::string TPageControl::PageCaption(int index) const {
  return win32::Narrow(win32::NativeOf<win32::PageControl>(*this).Caption(index));
}

std::string TPageControl::PageText(int index) const {
  return win32::Narrow(win32::NativeOf<win32::PageControl>(*this).Text(index));
}

void TPageControl::SetPageText(int index, const std::string& text) {
  win32::NativeOf<win32::PageControl>(*this).SetText(index, win32::Widen(text));
}

int TPageControl::ActivePageIndex() const { return win32::NativeOf<win32::PageControl>(*this).Current(); }

void TPageControl::SetActivePageIndex(int index) { win32::NativeOf<win32::PageControl>(*this).Select(index); }

}  // namespace quorvel::forms
