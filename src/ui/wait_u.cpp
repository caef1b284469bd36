#include "ui/wait_u.h"

#include "forms/tfont.h"
#include "forms/tlabel.h"

namespace quorvel::ui {

TfrmWait* frmWait = nullptr;

TfrmWait::TfrmWait(forms::TObject* owner) : forms::TForm(owner) {
  SetCaption("Wait...");  // never on screen: the window has no title bar
  SetBorderStyle(forms::bsNone);
  SetColor(forms::clBtnFace);
  SetFont(forms::TFont{});
  SetClientSize(284, 74);  // no designed position: centered on the screen

  Label1 = new forms::TLabel(this);
  Label1->SetCaption("Please Wait...");
  Label1->SetBounds(80, 24, 128, 24);
  Label1->SetFont(forms::TFont{.height_px = 19, .bold = true, .color = forms::clWindowText});
}

TfrmWait::~TfrmWait() = default;

}  // namespace quorvel::ui
