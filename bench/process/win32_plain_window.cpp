// A plain Win32 program with the controls of Quorvel's main window, written
// the way a Win32 programmer would: one window class, each native control
// made once with CreateWindowExW at its place and size, "MS Sans Serif" set
// on each, a menu bar, the first edit box focused (its caret blinks), and
// the status timer that runs from the start and stops at its first tick.
// The start-up, memory and idle benchmarks under Wine measure quorvel.exe
// against it: what is left over is the program's own cost.
#include <windows.h>

namespace {

constexpr UINT_PTR kStatusTimer = 1;
// Set while WM_CREATE builds the controls and read on each activation; the null test there covers
// an activation that comes before the edit box exists.
HWND g_first_edit = nullptr;

// One row of kControls. A row's position matters as well as its content: WM_CREATE derives the
// control id from it and picks out rows 0, 19 and 20 by number, so inserting or moving a row means
// changing those numbers too.
struct Control {
  const wchar_t* cls;
  const wchar_t* text;
  // Holds only what differs between controls; WS_CHILD and WS_VISIBLE are added at creation.
  DWORD style;
  DWORD ex_style;
  int x, y, width, height;
};

// The main window's controls at their 96-dpi places, in creation order.
constexpr Control kControls[] = {
    {L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 80, 9, 57, 21},
    {L"BUTTON", L"Send &Minimum", BS_PUSHBUTTON | WS_TABSTOP, 0, 136, 8, 89, 25},
    {L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 80, 41, 57, 21},
    {L"BUTTON", L"Send Ma&ximum", BS_PUSHBUTTON | WS_TABSTOP, 0, 136, 40, 89, 25},
    {L"BUTTON", L"Select Color:", BS_GROUPBOX, 0, 80, 80, 129, 89},
    {L"BUTTON", L"Flashing Red", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0, 88, 96, 113, 22},
    {L"BUTTON", L"Yellow/Amber", BS_AUTORADIOBUTTON, 0, 88, 118, 113, 22},
    {L"BUTTON", L"Green", BS_AUTORADIOBUTTON, 0, 88, 140, 113, 22},
    {L"BUTTON", L"Which Set (2 are allowed):", BS_GROUPBOX | WS_GROUP, 0, 224, 80, 145, 89},
    {L"BUTTON", L"1", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0, 232, 96, 129, 33},
    {L"BUTTON", L"2", BS_AUTORADIOBUTTON, 0, 232, 129, 129, 33},
    {L"BUTTON", L"Enable Color Trigger (if equipped)", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 0, 80, 176,
     201, 17},
    {L"STATIC", L"Level:", SS_LEFTNOWORDWRAP, 0, 8, 200, 29, 13},
    {L"STATIC", L"Low:", SS_LEFTNOWORDWRAP, 0, 48, 200, 23, 13},
    {L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 80, 201, 57, 21},
    {L"STATIC", L"High:", SS_LEFTNOWORDWRAP, 0, 144, 200, 25, 13},
    {L"EDIT", L"", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 176, 201, 57, 21},
    {L"BUTTON", L"Send Color Trigger and Levels", BS_PUSHBUTTON | WS_TABSTOP, 0, 248, 200, 161, 25},
    {L"BUTTON", L"Send &Alarm Value", BS_PUSHBUTTON | WS_TABSTOP, 0, 24, 264, 233, 25},
    {L"STATIC",
     L"NOTE: YOUR PRODUCT MAY NOT HAVE THIS ALARM FEATURE. REFER TO THE DOCUMENTATION TO FIND THIS INFORMATION.",
     SS_LEFT, 0, 24, 296, 385, 57},
    {L"STATIC", L"", SS_LEFTNOWORDWRAP, 0, 32, 376, 369, 25},
};

// The height is negated because CreateFontW reads a negative value as character height and a
// positive one as cell height, which includes internal leading. At 96 dpi, 11 gives -11 pixels,
// about 8 points.
HFONT Font(int height, bool bold) {
  return CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     L"MS Sans Serif");
}

// Command ids start at 100, clear of the control ids 1 to 21, so WM_COMMAND can tell them apart.
// Each popup belongs to the bar once appended, and the bar to the window it is given to.
HMENU MenuBar() {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 100, L"E&xit");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  HMENU setup = CreatePopupMenu();
  AppendMenuW(setup, MF_STRING, 101, L"&Communications Setup");
  AppendMenuW(setup, MF_STRING, 102, L"&Alarm Settings");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(setup), L"&Setup");
  AppendMenuW(bar, MF_STRING, 103, L"&Help");
  return bar;
}

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // Sent from inside CreateWindowExW, so all the controls exist before wWinMain shows the
    // window.
    case WM_CREATE: {
      HFONT normal = Font(11, false);
      HFONT bold = Font(11, true);
      HFONT status = Font(16, true);
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      int index = 0;
      for (const Control& c : kControls) {
        // For a child window the menu argument carries its id: row 0 gets 1, row 20 gets 21.
        HWND control = CreateWindowExW(c.ex_style, c.cls, c.text, c.style | WS_CHILD | WS_VISIBLE, c.x, c.y,
                                       c.width, c.height, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(index + 1)),
                                       create->hInstance, nullptr);
        // Row 19 is the NOTE text and row 20 the empty status line.
        const bool note = index == 19;
        const bool status_line = index == 20;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(note ? bold : status_line ? status : normal),
                     FALSE);
        if (index == 0) g_first_edit = control;
        ++index;
      }
      SetTimer(hwnd, kStatusTimer, 3000, nullptr);
      return 0;
    }
    case WM_TIMER:
      // SetTimer repeats until killed; without this the window would wake every 3 seconds for as
      // long as it is open.
      if (wparam == kStatusTimer) KillTimer(hwnd, kStatusTimer);
      return 0;
    case WM_ACTIVATE:
      // DefWindowProcW would focus the window itself, so this case returns without it. Each
      // activation puts the caret back in the first edit box, whichever control had it before.
      if (LOWORD(wparam) != WA_INACTIVE && g_first_edit != nullptr) SetFocus(g_first_edit);
      return 0;
    case WM_COMMAND:
      // A menu command has a zero lparam, while a control's notification carries its window
      // handle. Only Exit acts; the other items and the buttons do nothing.
      if (lparam == 0 && LOWORD(wparam) == 100) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = Procedure;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = L"PlainWin32Window";
  RegisterClassW(&cls);
  // The size is that of the whole window, frame, caption and menu included, while the controls'
  // places count from the client area below the menu.
  HWND window = CreateWindowExW(0, cls.lpszClassName, L"Plain Win32 Window", WS_OVERLAPPEDWINDOW, 605, 242, 474, 471,
                                nullptr, MenuBar(), instance, nullptr);
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Gives Tab, arrow keys and mnemonics their dialog behaviour. Arrows stay within a WS_GROUP
    // run, such as rows 5 to 7, the colours. A message handled here is already dispatched and must
    // not be dispatched again.
    if (IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
