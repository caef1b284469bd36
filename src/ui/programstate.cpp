/*
 * Reads the live windows and process-wide choices without changing them and turns them into text
 * from top to bottom, leaving out the lines that need `main` or its `comms` while either is null.
 */
#include "ui/programstate.h"

#include <cstdio>

#include "forms/tcheckbox.h"
#include "forms/tradiogroup.h"
#include "link/apdcomport.h"
#include "ui/alarmdlg.h"
#include "ui/colorsequence.h"
#include "ui/commsdlg.h"
#include "ui/main.h"

namespace quorvel::ui {
namespace {

std::string Hex(const std::string& bytes) {
  if (bytes.empty()) return "(none yet)";
  std::string text;
  for (const char c : bytes) {
    char byte[4];
    // The cast stops a byte above 0x7f from being sign-extended where char is signed: 0xff must
    // print as "ff", not as "ffffffff" cut to three characters by the buffer.
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(c));
    if (!text.empty()) text += ' ';
    text += byte;
  }
  return text;
}

}  // namespace

std::string DescribeProgramState() {
  std::string text;
  text += "COM number chosen: " + std::to_string(ComPortNumber) +
          (ComPortNumber == 0 ? " (none recorded yet: COM 1)" : "") + "\n";
  if (main != nullptr && main->comms) {
    text += "Port: COM " + std::to_string(main->comms->ComNumber()) + ", " +
            (main->comms->Open() ? "open" : "closed") + "\n";
    text += "Last frame sent (hex): " + Hex(main->comms->LastFrame()) + "\n";
  }
  text += "Alarm: ";
  text += AlarmsEntered == 0 ? std::string("not yet confirmed")
                             : "alarm " + std::to_string(AlarmNumber) + ", " + (AlarmAction == 0 ? "below" : "above");
  text += "\n";
  if (main != nullptr) {
    // The index counts from 0 and is printed from 1, so index 0 reads "item 1", while
    // ColorLetterFor takes the index as it is.
    const int color = main->RadioGroup1->ItemIndex();
    text += "Color: item " + std::to_string(color + 1) + " (letter " + ColorLetterFor(color) + ")";
    text += ", set " + std::to_string(main->RadioGroup2->ItemIndex() + 1);
    text += main->CheckBox1->Checked() ? ", trigger enabled\n" : ", trigger not enabled\n";
  }
  return text;
}

}  // namespace quorvel::ui
