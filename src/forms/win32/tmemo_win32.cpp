#include "forms/tmemo.h"

#include "forms/win32/impl.h"
#include "forms/win32/memocontrol.h"
#include "forms/win32/wintext.h"

namespace quorvel::forms {

TMemo::TMemo(TForm* form) : TControl(form) {
  impl_ = win32::MakeImpl(form, std::make_unique<win32::MemoControl>(win32::FormHandle(form)));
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
