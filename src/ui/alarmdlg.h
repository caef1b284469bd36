#pragma once
// Talarms: the alarm settings dialog ("Alarm Settings"). The technician picks
// the alarm output (1 to 6) and whether it trips below or above the signal
// now applied; OK records that in the alarm selection that Send Alarm Value
// reads. Closing by any other way records nothing. The dialog sends nothing
// itself. Its menu bar's one command, "Alarm &Help", opens the alarm help.

#include <cstdint>

#include "forms/tform.h"

namespace quorvel::forms {
class TBevel;
class TButton;
class TMainMenu;
class TMenuItem;
class TRadioGroup;
}  // namespace quorvel::forms

namespace quorvel::ui {

// The alarm selection, written only by OK.
extern std::int32_t AlarmNumber;    // 1 to 6 after the first OK
extern std::int32_t AlarmAction;    // 0 below, 1 above
extern std::int32_t AlarmsEntered;  // 1 once OK has been used

class Talarms final : public forms::TForm {
public:
  explicit Talarms(forms::TObject* owner);
  ~Talarms() override;
  Talarms(const Talarms&) = delete;
  Talarms& operator=(const Talarms&) = delete;

  forms::TButton* Button1 = nullptr;  // "&OK"
  forms::TRadioGroup* RadioGroup1 = nullptr;  // "Alarm Number:"
  forms::TBevel* Bevel1 = nullptr;
  forms::TMainMenu* MainMenu1 = nullptr;
  forms::TMenuItem* AlarmHelp1 = nullptr;  // "Alarm &Help"
  forms::TRadioGroup* RadioGroup2 = nullptr;  // "Action:"

  void Button1Click(forms::TObject* Sender);
  void AlarmHelp1Click(forms::TObject* Sender);
};

extern Talarms* alarms;

}  // namespace quorvel::ui
