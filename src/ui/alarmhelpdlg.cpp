/*
 * Builds a dialog that shows a fixed text in a single memo and handles no events. The lines live
 * in a static array of views and are copied into strings when the window is built. Construction
 * publishes the form in a global pointer, through which the alarm settings dialog shows it, so the
 * form has to exist before that menu command is used.
 */
#include "ui/alarmhelpdlg.h"

#include "forms/tmemo.h"

#include <string>
#include <vector>

namespace quorvel::ui {

Talarmhelp* alarmhelp = nullptr;

// The size is fixed in the type: an extra line fails to compile until 37 is raised here and in the
// header, while a missing one compiles and leaves an empty view at the end. The last three entries
// are blank on purpose of the layout and count towards the 37.
const std::array<std::string_view, 37> Talarmhelp::kText = {
    "      Apply the voltage or current to the A2D converter where you want the alarm",
    "to trigger. Go to Setup on the main screen and select Alarm Settings from the",
    "dropdown list. Check the button for which alarm you want to use(IF YOUR DISPLAY",
    "HAS 1 OUTPUT, THEN SELECT 1). Click the BELOW box if you want the display to",
    "trigger an alarm output when the signal falls below the applied signal. Click",
    "the ABOVE box if you want the display to trigger an alarm if the signal goes",
    "greater thant the applied voltage.",
    "",
    "EXAMPLES:",
    "1. You have a display calibrated for 0 VDC to 10 VDC with an output of 0 to 2000.",
    "You want the display to trigger an output when the signal falls below 5 VDC.",
    "",
    "   -  Apply a 5 VDC signal to the A2D Converter.",
    "   -  Select the Alarm Settings from main screen Setup Tab.",
    "   -  Click the alarm number 1 button.",
    "   -  Click the BELOW box and the OK button.",
    "   -  Click the Send Alarm Value box on the main screen.",
    "",
    "",
    "2. You have a display calibrated for 4 mA to 20 mA with an output of 0 to 2000.",
    "You want the display to trigger one output when the signal falls below 8 mA and",
    "another output above 16mA.",
    "",
    "   -  Apply a 8mA signal to the A2D Converter.",
    "   -  Select the Alarm Settings from main screen Setup Tab.",
    "   -  Click the alarm number 1 button.",
    "   -  Click the BELOW box and the OK button.",
    "   -  Click the Send Alarm Value box on the main screen.",
    "",
    "   -  Apply a 16mA signal to the A2D Converter.",
    "   -  Select the Alarm Settings from main screen Setup Tab.",
    "   -  Click the alarm number 2 button.",
    "   -  Click the ABOVE box and the OK button.",
    "   -  Click the Send Alarm Value box on the main screen.",
    "",
    "",
    "",
};

Talarmhelp::Talarmhelp(forms::TObject* owner) : forms::TForm(owner) {
  alarmhelp = this;
  SetCaption("Alarm Help");
  SetBorderStyle(forms::bsDialog);
  SetColor(forms::clBtnFace);
  SetFont(forms::TFont{});
  SetClientSize(642, 604);

  Memo1 = new forms::TMemo(this);
  // Ends at x = 617 and y = 585, which leaves 25 pixels on the right and 19 below within the 642
  // by 604 client area.
  Memo1->SetBounds(24, 16, 593, 569);
  Memo1->SetFont(forms::TFont{.height_px = 13, .bold = true});
  Memo1->SetLines(std::vector<std::string>(kText.begin(), kText.end()));
  // The window's one heading is its title: the text box is named after it.
  Memo1->SetAccessibleName(Caption());

  SetTabOrder({Memo1});
  SetActiveControl(Memo1);
}
Talarmhelp::~Talarmhelp() {
  // The test keeps an older form that is destroyed late from clearing the pointer to a newer one.
  if (alarmhelp == this) alarmhelp = nullptr;
}

}  // namespace quorvel::ui
