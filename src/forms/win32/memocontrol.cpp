/*
 * Carries a list of lines into a read-only edit box and back, joining and splitting at the same CR
 * LF pair; the object keeps no copy of its own beside the window's text.
 */
#include "forms/win32/memocontrol.h"

#include "forms/win32/editcontrol.h"
#include "forms/win32/gdicache.h"

namespace quorvel::forms::win32 {

MemoControl::MemoControl(HWND parent) {
  CreateChild(parent, L"EDIT", ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_TABSTOP | WS_VISIBLE,
              WS_EX_CLIENTEDGE);
  SendMessageW(Handle(), EM_LIMITTEXT, 0, 0);
}

void MemoControl::SetLines(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += L"\r\n";
    text += lines[i];
  }
  SetWindowTextW(Handle(), text.c_str());
}

std::vector<std::wstring> MemoControl::Lines() const {
  const std::wstring text = WindowText(Handle());
  std::vector<std::wstring> lines;
  // An empty box gives no lines, so a list holding one empty string comes back as an empty list.
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) {
      // What follows the last break is a line even when empty: "a\r\n" gives "a" and "".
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

}  // namespace quorvel::forms::win32
