#include "ui/commsdlg.h"

#include "forms/tbutton.h"
#include "forms/tradiogroup.h"

namespace quorvel::ui {

std::int32_t ComPortNumber = 0;
std::int32_t ComPortAtCreate = 0;
Tcomsetup* comsetup = nullptr;

Tcomsetup::Tcomsetup(forms::TObject* owner) : forms::TForm(owner) {
  FormCreate(this);
}

Tcomsetup::~Tcomsetup() = default;

void Tcomsetup::BitBtn1Click(forms::TObject* /*Sender*/) {}
void Tcomsetup::BitBtn2Click(forms::TObject* /*Sender*/) {}
void Tcomsetup::FormCreate(forms::TObject* /*Sender*/) {}

}  // namespace quorvel::ui
