// The Win32 port's driver of the behaviour cases: the window messages that
// Windows' input would bring, posted to the window that has the focus (or,
// for a click, to the window under the control's middle) and taken through
// the application's own message processing. Modifier keys are set in the
// thread's keyboard state for as long as the key is processed, so that
// TranslateMessage and GetKeyState see them as with a real keyboard.
#include "formsdriver.h"

#include "forms/tapplication.h"
#include "forms/win32/native.h"
#include "forms/win32/wintext.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>

namespace quorvel::forms::test {
namespace {

UINT VirtualKey(const KeyPress& key) {
  switch (key.key) {
    case Key::kEnter:
      return VK_RETURN;
    case Key::kEscape:
      return VK_ESCAPE;
    case Key::kTab:
      return VK_TAB;
    case Key::kLeft:
      return VK_LEFT;
    case Key::kBackspace:
      return VK_BACK;
    case Key::kLetter:
      break;
  }
  return static_cast<UINT>(static_cast<unsigned char>(key.letter));
}

// The keyboard state with the given modifiers down, restored when it goes.
class HeldModifiers final {
public:
  HeldModifiers(bool alt, bool shift, bool ctrl) {
    GetKeyboardState(saved_);
    BYTE state[256];
    CopyMemory(state, saved_, sizeof state);
    auto hold = [&state](bool down, std::initializer_list<int> keys) {
      for (int key : keys) state[key] = down ? 0x80 : 0;
    };
    hold(alt, {VK_MENU, VK_LMENU});
    hold(shift, {VK_SHIFT, VK_LSHIFT});
    hold(ctrl, {VK_CONTROL, VK_LCONTROL});
    SetKeyboardState(state);
  }
  ~HeldModifiers() { SetKeyboardState(saved_); }
  HeldModifiers(const HeldModifiers&) = delete;
  HeldModifiers& operator=(const HeldModifiers&) = delete;

private:
  BYTE saved_[256] = {};
};

// The window a key for form goes to: its focused control's, else its own.
HWND KeyTarget(TForm* form) {
  HWND window = win32::FormHandle(form);
  HWND focused = GetFocus();
  return focused != nullptr && (focused == window || IsChild(window, focused)) ? focused : window;
}

void PostKey(HWND target, UINT vk, bool alt) {
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  const LPARAM context = alt ? (1 << 29) : 0;
  PostMessageW(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 1 | scan | context);
  PostMessageW(target, alt ? WM_SYSKEYUP : WM_KEYUP, vk, 1 | scan | context | (1 << 30) | (1U << 31));
}

class Win32Driver final : public FormsDriver {
public:
  // The X server's focus events of earlier windows may still come in and
  // move the activation away: it is asked again while they arrive, for a
  // bounded number of rounds.
  bool ShowActive(TForm* form) override {
    form->Show();
    HWND window = win32::FormHandle(form);
    for (int round = 0; round < 50; ++round) {
      if (GetActiveWindow() != window) SetActiveWindow(window);
      Application->ProcessMessagesFor(std::chrono::milliseconds(10));
      if (round >= 5 && GetActiveWindow() == window) return true;
    }
    return GetActiveWindow() == window;
  }

  void Click(TControl* control) override {
    HWND window = win32::Handle(control);
    RECT area;
    GetClientRect(window, &area);
    POINT middle{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    // The deepest child there takes the click, as the mouse would give it.
    for (HWND child = ChildWindowFromPointEx(window, middle, CWP_SKIPINVISIBLE);
         child != nullptr && child != window;
         child = ChildWindowFromPointEx(window, middle, CWP_SKIPINVISIBLE)) {
      MapWindowPoints(window, child, &middle, 1);
      window = child;
    }
    const LPARAM at = MAKELPARAM(middle.x, middle.y);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
    Application->ProcessMessages();
  }

  void ClickTab(TPageControl* pages, int index) override {
    HWND tabs = win32::Handle(pages);
    RECT tab{};
    if (SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&tab)) == 0) return;
    const LPARAM at = MAKELPARAM((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    PostMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(tabs, WM_LBUTTONUP, 0, at);
    Application->ProcessMessages();
  }

  std::vector<std::string> ShownPageLines(TPageControl* pages) override {
    std::vector<std::string> lines;
    for (int page = 0; page < pages->PageCount(); ++page) {
      HWND box = win32::PageHandle(pages, page);
      if (box == nullptr || !IsWindowVisible(box)) continue;
      const auto count = static_cast<int>(SendMessageW(box, EM_GETLINECOUNT, 0, 0));
      for (int i = 0; i < count; ++i) {
        const auto start = static_cast<int>(SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
        const auto length = static_cast<int>(SendMessageW(box, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
        // EM_GETLINE reads the buffer's size from its first word.
        std::wstring line(static_cast<std::size_t>(std::max(length, 1)), L'\0');
        line[0] = static_cast<wchar_t>(length);
        const auto copied = static_cast<int>(
            SendMessageW(box, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data())));
        line.resize(static_cast<std::size_t>(copied));
        lines.push_back(win32::Narrow(line));
      }
    }
    return lines;
  }

  void Press(TForm* form, const KeyPress& key) override {
    const HeldModifiers held(key.alt, key.shift, false);
    HWND target = KeyTarget(form);
    // Alt goes down before the key and up after it, as fingers do (Alt
    // tapped alone would enter the menu bar).
    if (key.alt) PostMessageW(target, WM_SYSKEYDOWN, VK_MENU, 1 | (1 << 29));
    PostKey(target, VirtualKey(key), key.alt);
    if (key.alt) PostMessageW(target, WM_KEYUP, VK_MENU, 1 | (1 << 30) | (1U << 31));
    Application->ProcessMessages();
  }

  void Type(TForm* form, const std::string& text) override {
    for (char c : text) {
      const SHORT scan = VkKeyScanW(static_cast<WCHAR>(static_cast<unsigned char>(c)));
      if (scan == -1) continue;
      const HeldModifiers held(false, (scan & 0x100) != 0, false);
      PostKey(KeyTarget(form), static_cast<UINT>(scan & 0xFF), false);
      Application->ProcessMessages();
    }
  }

  void Paste(TEdit* edit, const std::string& text) override {
    HWND box = win32::Handle(edit);
    if (OpenClipboard(box)) {
      EmptyClipboard();
      const std::wstring wide(text.begin(), text.end());  // the cases' texts are ASCII
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
      if (memory != nullptr) {
        CopyMemory(GlobalLock(memory), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(memory);
        if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
      }
      CloseClipboard();
    }
    const HeldModifiers held(false, false, true);
    PostKey(box, 'V', false);
    Application->ProcessMessages();
  }

  void Pump() override { Application->ProcessMessages(); }
};

}  // namespace

std::unique_ptr<FormsDriver> MakeDriver() { return std::make_unique<Win32Driver>(); }

}  // namespace quorvel::forms::test
