#include "forms/tbevel.h"

#include "forms/win32/gdicache.h"
#include "forms/win32/impl.h"
#include "forms/win32/window.h"

#include <memory>

namespace quorvel::forms {
namespace win32 {
namespace {

// A lowered box frame (shadow on the top and left edges, highlight on the
// bottom and right ones: DrawEdge's sunken outer edge). Its window lies
// beneath the form's other controls, paints only where they leave room, and
// lets every click through; it never takes the focus.
class BevelControl final : public NativeControl {
public:
  BevelControl() = default;
  ~BevelControl() override;

  bool BelowSiblings() const override { return true; }

protected:
  void CreateWindows(HWND parent) override;

private:
  class Frame;
  std::unique_ptr<Frame> frame_;
};

class BevelControl::Frame final : public Window {
public:
  Frame(HWND parent, const RECT& at, DWORD state) {
    // Disabled, so every click goes through it.
    Create({.name = L"QuorvelBevel"}, 0, WS_CHILD | WS_CLIPSIBLINGS | WS_DISABLED | (state & WS_VISIBLE), L"",
           parent, at.left, at.top, at.right - at.left, at.bottom - at.top);
  }

protected:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    switch (message) {
      case WM_NCHITTEST:
        return HTTRANSPARENT;
      case WM_ERASEBKGND:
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

void BevelControl::CreateWindows(HWND parent) {
  frame_ = std::make_unique<Frame>(parent, DeviceBounds(), StateStyle());
  AttachMain(frame_->Handle());
}

BevelControl::~BevelControl() {
  DetachMain();
  frame_.reset();
}

}  // namespace
}  // namespace win32

TBevel::TBevel(TForm* form) : TControl(form) {
  // A graphic control: beneath the windowed controls (BelowSiblings).
  impl_ = win32::MakeImpl(form, std::make_unique<win32::BevelControl>());
}

}  // namespace quorvel::forms
