// The floor of a click under Win32: a window with one button whose handler
// writes the Minimum frame for 0 to COM1 with WriteFile (opened at start, at
// 1200 baud 8N1). The click benchmark under Wine measures Send Minimum of
// quorvel.exe against it.
#include <windows.h>

namespace {

HANDLE g_port = INVALID_HANDLE_VALUE;
constexpr int kButton = 1;

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == kButton && HIWORD(wparam) == BN_CLICKED && g_port != INVALID_HANDLE_VALUE) {
        static const char kFrame[] = "\x02" "00" "\x03";
        DWORD written = 0;
        WriteFile(g_port, kFrame, sizeof kFrame - 1, &written, nullptr);
      }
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
  g_port = CreateFileW(L"\\\\.\\COM1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (g_port != INVALID_HANDLE_VALUE) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(g_port, &dcb);
    dcb.BaudRate = CBR_1200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    SetCommState(g_port, &dcb);
  }
  WNDCLASSW cls{};
  cls.lpfnWndProc = Procedure;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = L"Win32ClickFloor";
  RegisterClassW(&cls);
  HWND window = CreateWindowExW(0, cls.lpszClassName, L"Win32 Click Floor", WS_OVERLAPPEDWINDOW, 0, 0, 240, 120,
                                nullptr, nullptr, instance, nullptr);
  CreateWindowExW(0, L"BUTTON", L"Send", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 16, 16, 88, 25, window,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButton)), instance, nullptr);
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (g_port != INVALID_HANDLE_VALUE) CloseHandle(g_port);
  return static_cast<int>(msg.wParam);
}
