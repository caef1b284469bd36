/*
 * Builds a dialog with two headed texts, one above the other, and handles no events. The lines are
 * static views that are copied into the memos once, during construction. The global pointer is set
 * first and cleared on destruction, and the main window's Help command shows the form through it.
 */
#include "ui/helpdlg.h"

#include "forms/tbevel.h"
#include "forms/tlabel.h"
#include "forms/tmemo.h"

#include <string>
#include <vector>

namespace quorvel::ui {

THelp* Help = nullptr;

// The count of 10 is part of the type, here and in the header. Adding a line means raising both,
// and removing one without lowering them leaves an empty last line.
const std::array<std::string_view, 10> THelp::kPortSetupText = {
    "1. Click setup on the main screen.",
    "",
    "2. Click the Communications Setup from the drop down menu.",
    "",
    "3.  A screen with 8 comports will appear. Select the COMPORT ",
    "your PC is using then click OK. ",
    "",
    "NOTE: The default comport upon load is COM 1. If cancel is ",
    "clicked, the last comport selected is the the one that will be used ",
    "until the program is closed.",
};

// Long sentences are broken by hand, one entry for each displayed line, so an edit to the wording
// may mean moving words between entries and changing the 21.
const std::array<std::string_view, 21> THelp::kRecalibrationText = {
    "1.  Apply the Minimum Voltage or Current to the A2D Converter.",
    "2.  Type in the minimum value into the edit box.",
    "3.  Click the Send Min button.",
    "4.  Apply the Maximum voltage or Current to the A2D Converter.",
    "5.  Type in the maximum value into the edit box.",
    "6.  Click the Send Max button.",
    "",
    "EXAMPLES:",
    "1.    If you want to calibrate a display that has a 0 VDC to 10 VDC input signal with an output to the ",
    "display of 0 - 4000, apply 0 VDC to the input of the A2D converter. Type 0 in the edit box and click ",
    "Send MIN. Type 4000 in the max box and click Send Max.",
    "2.    If you want ot calibrate a display that has a 4 mA to 20 mA input signal with an output to the ",
    "display of 500 - 1000, apply a 4mA signal to the input of the A2D converter. Type 500 in the edit box ",
    "and click Send MIN. Type 1000 in the max box and click Send Max.",
    "",
    "For Color Triggers - Select the color, then select the set.",
    "Each color can have two sets. Any number outside these",
    "color ranges will be shown in red only.",
    "Enable the color trigger, and enter the display levels inclusive. ",
    "Anything between and including these numbers will display in",
    "that color. Click Send Trigger and Levels to set.",
};

THelp::THelp(forms::TObject* owner) : forms::TForm(owner) {
  Help = this;
  SetCaption("Help");
  SetBorderStyle(forms::bsDialog);
  SetColor(forms::clBtnFace);
  SetFont(forms::TFont{});
  SetClientSize(745, 669);

  // Used for the two headings and for both memos as well, so a change here alters the instruction
  // texts too.
  const forms::TFont heading{.height_px = 13, .bold = true};

  Label1 = new forms::TLabel(this);
  Label1->SetBounds(152, 16, 174, 16);
  Label1->SetFont(heading);
  Label1->SetCaption("COMPORT SETUP HELP");

  Label2 = new forms::TLabel(this);
  Label2->SetBounds(152, 232, 164, 16);
  Label2->SetFont(heading);
  Label2->SetCaption("RECALIBRATION HELP");

  Memo1 = new forms::TMemo(this);
  Memo1->SetBounds(32, 32, 697, 177);
  Memo1->SetFont(heading);
  Memo1->SetLines(std::vector<std::string>(kPortSetupText.begin(), kPortSetupText.end()));

  // Both memos have to be created before the labels are linked to them below, because the member
  // pointers are null until then.
  Memo2 = new forms::TMemo(this);
  Memo2->SetBounds(32, 256, 697, 377);
  Memo2->SetFont(heading);
  Memo2->SetLines(
      std::vector<std::string>(kRecalibrationText.begin(), kRecalibrationText.end()));

  // Each text box is named by the heading above it.
  Label1->SetFocusControl(Memo1);
  Label2->SetFocusControl(Memo2);

  // Each frames its label and text box; bevels draw beneath the controls.
  Bevel1 = new forms::TBevel(this);
  // Spans x 8 to 737 and y 8 to 217. Memo1 ends at 729 and 209, so the frame stays 8 pixels clear
  // of it; Bevel2 keeps the same 8 pixels around Memo2, which ends at y = 633 inside a frame
  // ending at 641.
  Bevel1->SetBounds(8, 8, 729, 209);
  Bevel2 = new forms::TBevel(this);
  Bevel2->SetBounds(8, 224, 729, 417);

  // Tab moves between the two texts only, starting with the port setup.
  SetTabOrder({Memo1, Memo2});
  SetActiveControl(Memo1);
}
THelp::~THelp() {
  if (Help == this) Help = nullptr;
}

}  // namespace quorvel::ui
