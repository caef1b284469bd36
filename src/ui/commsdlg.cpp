#include "ui/commsdlg.h"

#include "forms/tbutton.h"
#include "forms/tradiogroup.h"

namespace quorvel::ui {

std::int32_t ComPortNumber = 0;
std::int32_t ComPortAtCreate = 0;
Tcomsetup* comsetup = nullptr;

Tcomsetup::Tcomsetup(forms::TObject* owner) : forms::TForm(owner) {
  comsetup = this;
  SetCaption("Comport Setup");
  SetBorderStyle(forms::bsDialog);
  SetColor(forms::clBtnFace);
  SetFont(forms::TFont{});
  SetClientSize(241, 256);

  RadioGroup1 = new forms::TRadioGroup(this);
  RadioGroup1->SetBounds(24, 40, 97, 185);
  RadioGroup1->SetCaption("Comport Select");
  RadioGroup1->SetItems({"COM 1", "COM 2", "COM 3", "COM 4", "COM 5", "COM 6", "COM 7", "COM 8"});
  RadioGroup1->SetItemIndex(0);

  BitBtn1 = new forms::TBitBtn(this);
  BitBtn1->SetBounds(144, 48, 81, 25);
  BitBtn1->SetCaption("&OK");
  BitBtn1->OnClick = forms::Bind(this, &Tcomsetup::BitBtn1Click);

  BitBtn2 = new forms::TBitBtn(this);
  BitBtn2->SetBounds(144, 88, 81, 25);
  BitBtn2->SetCaption("&Cancel");
  BitBtn2->OnClick = forms::Bind(this, &Tcomsetup::BitBtn2Click);

  SetTabOrder({RadioGroup1, BitBtn1, BitBtn2});
  // The first opening focuses the selected port's item (the group hands
  // its focus to the chosen item).
  SetActiveControl(RadioGroup1);
  // O and C press OK and Cancel without Alt as well.
  SetBareMnemonics(true);

  FormCreate(this);
}

Tcomsetup::~Tcomsetup() {
  if (comsetup == this) comsetup = nullptr;
}

// OK: records the selected port (item i is COM i+1), then closes as the
// close box does.
void Tcomsetup::BitBtn1Click(forms::TObject* /*Sender*/) {
  ComPortNumber = RadioGroup1->ItemIndex() + 1;
  Close();
}

// Cancel: closes and keeps the port recorded last. Resetting it (to the port
// shown at creation, COM 1) would move every later frame to another port
// than the one confirmed with OK, possibly to another device.
void Tcomsetup::BitBtn2Click(forms::TObject* /*Sender*/) {
  Close();
}

void Tcomsetup::FormCreate(forms::TObject* /*Sender*/) {
  ComPortAtCreate = RadioGroup1->ItemIndex() + 1;
}

}  // namespace quorvel::ui
