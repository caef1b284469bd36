#include "forms/tmemo.h"

#include "forms/win32/gdicache.h"
#include "forms/win32/impl.h"
#include "forms/win32/wintext.h"

#include <string>
#include <vector>

namespace quorvel::forms {
namespace win32 {
namespace {

// A read-only multi-line text box with the sunken border, word wrap at the
// right edge and no scroll bars. Its text can be selected and copied
// (Ctrl+C, the native edit's own), not changed; the caret moves and brings
// text below the lower edge into view. Tab leaves it (the form handles Tab
// before the box sees it). The lines are kept exactly, joined by CR LF.
class MemoControl final : public NativeControl {
public:
  MemoControl() = default;

  void SetLines(const std::vector<std::wstring>& lines);
  std::vector<std::wstring> Lines() const;

  bool TakesFocus() const override { return true; }
  HBRUSH Colors(HDC dc, UINT message) override;

protected:
  void CreateWindows(HWND parent) override;

private:
  std::wstring text_;  // the lines joined, until the window exists
};

void MemoControl::CreateWindows(HWND parent) {
  HWND box = CreateMain(parent, L"EDIT", ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_TABSTOP,
                        WS_EX_CLIENTEDGE, text_.c_str());
  SendMessageW(box, EM_LIMITTEXT, 0, 0);
  text_.clear();
}

void MemoControl::SetLines(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += L"\r\n";
    text += lines[i];
  }
  if (Created()) {
    SetWindowTextW(Handle(), text.c_str());
  } else {
    text_ = std::move(text);
  }
}

std::vector<std::wstring> MemoControl::Lines() const {
  const std::wstring text = Created() ? WindowText(Handle()) : text_;
  std::vector<std::wstring> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
}

HBRUSH MemoControl::Colors(HDC dc, UINT /*message*/) {
  // Read-only, so it asks as a static; it keeps the window color all the same.
  const COLORREF back = GetSysColor(COLOR_WINDOW);
  SetTextColor(dc, Font().color);
  SetBkColor(dc, back);
  return BrushFor(back);
}

}  // namespace
}  // namespace win32

TMemo::TMemo(TForm* form) : TControl(form) {
  impl_ = win32::MakeImpl(form, std::make_unique<win32::MemoControl>());
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
  std::vector<std::wstring> wide;
  wide.reserve(lines.size());
  for (const std::string& line : lines) wide.push_back(win32::Widen(line));
  win32::NativeOf<win32::MemoControl>(*this).SetLines(wide);
}

std::vector<std::string> TMemo::Lines() const {
  std::vector<std::string> lines;
  for (const std::wstring& line : win32::NativeOf<win32::MemoControl>(*this).Lines()) {
    lines.push_back(win32::Narrow(line));
  }
  return lines;
}

}  // namespace quorvel::forms
