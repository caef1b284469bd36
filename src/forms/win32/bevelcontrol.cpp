/*
 * Draws a sunken bevel in a child window of its own, which the control creates, attaches as its
 * main window and gives up again on destruction.
 */
#include "forms/win32/bevelcontrol.h"

#include "forms/win32/gdicache.h"

namespace quorvel::forms::win32 {

class BevelControl::Frame final : public Window {
public:
  explicit Frame(HWND parent) {
    Create({.name = L"QuorvelBevel"}, 0, WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE, L"", parent, 0, 0, 0, 0);
  }

protected:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    switch (message) {
      case WM_NCHITTEST:
        // Mouse hits pass through to the windows beneath it in the same thread.
        return HTTRANSPARENT;
      case WM_ERASEBKGND:
        // Reported as erased: WM_PAINT fills the whole client area, so erasing first would only
        // flicker.
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Handle(), &paint);
        RECT area;
        GetClientRect(Handle(), &area);
        const NativeControl* bevel = NativeControl::From(Handle());
        FillRect(dc, &area, BrushFor(bevel != nullptr ? bevel->Background() : GetSysColor(COLOR_BTNFACE)));
        DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
        EndPaint(Handle(), &paint);
        return 0;
      }
      default:
        return Default(message, wparam, lparam);
    }
  }
};

BevelControl::BevelControl(HWND parent) {
  frame_ = std::make_unique<Frame>(parent);
  AttachMain(frame_->Handle());
  EnableWindow(frame_->Handle(), FALSE);
}

BevelControl::~BevelControl() {
  // Detached while the frame still exists, since the reset below ends it.
  DetachMain();
  frame_.reset();
}

void BevelControl::SendToBack() {
  SetWindowPos(Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace quorvel::forms::win32
