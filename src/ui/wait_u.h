#pragma once
// TfrmWait: the small borderless window that says "Please Wait..." while the
// color sequence runs. Created hidden at start-up; only the color sequence
// shows and hides it. It handles nothing.

#include "forms/tform.h"

namespace quorvel::forms {
class TLabel;
}  // namespace quorvel::forms

namespace quorvel::ui {

class TfrmWait final : public forms::TForm {
public:
  explicit TfrmWait(forms::TObject* owner);
  ~TfrmWait() override;
  TfrmWait(const TfrmWait&) = delete;
  TfrmWait& operator=(const TfrmWait&) = delete;

  forms::TLabel* Label1 = nullptr;  // "Please Wait..."
};

// The one instance, created last at start-up.
extern TfrmWait* frmWait;

}  // namespace quorvel::ui
