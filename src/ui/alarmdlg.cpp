#include "ui/alarmdlg.h"

#include "forms/tbevel.h"
#include "forms/tbutton.h"
#include "forms/tmainmenu.h"
#include "forms/tradiogroup.h"
#include "ui/alarmhelpdlg.h"

namespace quorvel::ui {

std::int32_t AlarmNumber = 0;
std::int32_t AlarmAction = 0;
std::int32_t AlarmsEntered = 0;
Talarms* alarms = nullptr;

Talarms::Talarms(forms::TObject* owner) : forms::TForm(owner) {
  alarms = this;
  SetCaption("Alarm Settings");
  SetBorderStyle(forms::bsSizeable);
  SetColor(forms::clBtnFace);
  SetFont(forms::TFont{});

  Button1 = new forms::TButton(this);
  Button1->SetBounds(16, 208, 81, 25);
  Button1->SetCaption("&OK");
  Button1->OnClick = forms::Bind(this, &Talarms::Button1Click);

  RadioGroup1 = new forms::TRadioGroup(this);
  RadioGroup1->SetBounds(24, 48, 145, 137);
  RadioGroup1->SetCaption("Alarm Number:");
  RadioGroup1->SetItems({"Alarm 1", "Alarm 2", "Alarm 3", "Alarm 4", "Alarm 5", "Alarm 6"});
  RadioGroup1->SetItemIndex(0);

  // Frames both radio groups with a margin of 8 pixels; drawn beneath them.
  Bevel1 = new forms::TBevel(this);
  Bevel1->SetBounds(16, 40, 233, 153);

  MainMenu1 = new forms::TMainMenu(this);
  AlarmHelp1 = new forms::TMenuItem(MainMenu1, "Alarm &Help");
  AlarmHelp1->OnClick = forms::Bind(this, &Talarms::AlarmHelp1Click);

  // Created after RadioGroup1, so it lies above the one pixel of overlap.
  RadioGroup2 = new forms::TRadioGroup(this);
  RadioGroup2->SetBounds(168, 48, 73, 137);
  RadioGroup2->SetCaption("Action:");
  RadioGroup2->SetItems({"Below", "Above"});
  RadioGroup2->SetItemIndex(0);

  // The outer size includes the menu bar, so it is set once the menu is.
  SetOuterSize(269, 303);
  SetTabOrder({Button1, RadioGroup1, RadioGroup2});
  // OK first: Enter at once confirms the selection shown.
  SetActiveControl(Button1);
  SetBareMnemonics(true);
}

Talarms::~Talarms() {
  if (alarms == this) alarms = nullptr;
}

// OK: records the alarm selection in this order, then closes as the close
// box does.
void Talarms::Button1Click(forms::TObject* /*Sender*/) {
  AlarmsEntered = 1;
  AlarmNumber = RadioGroup1->ItemIndex() + 1;
  AlarmAction = RadioGroup2->ItemIndex();
  Close();
}

// Shows the alarm help on top of this dialog; this dialog stays open with
// its selection as it was.
void Talarms::AlarmHelp1Click(forms::TObject* /*Sender*/) {
  alarmhelp->ShowModal();
}

}  // namespace quorvel::ui
