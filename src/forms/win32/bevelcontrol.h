#pragma once
// A lowered box frame (shadow on the top and left edges, highlight on the
// bottom and right ones: DrawEdge's sunken outer edge). Its window lies
// beneath the form's other controls, paints only where they leave room, and
// lets every click through; it never takes the focus.

#include "forms/win32/nativecontrol.h"
#include "forms/win32/window.h"

#include <memory>

namespace quorvel::forms::win32 {

class BevelControl final : public NativeControl {
public:
  explicit BevelControl(HWND parent);
  ~BevelControl() override;

  // Back beneath the other controls (after a control was added above).
  void SendToBack();

private:
  class Frame;
  std::unique_ptr<Frame> frame_;
};

}  // namespace quorvel::forms::win32
