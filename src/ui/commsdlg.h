#pragma once
// Tcomsetup: the communications setup dialog ("Comport Setup"). The
// technician picks COM 1 to COM 8; OK records the chosen number in
// ComPortNumber, Cancel and the close box leave it as it was. The dialog
// touches no port: the menu command that opens it hands the number to the
// serial port afterwards. Every way of closing ends the modal showing with
// mrCancel; the selection shown lives with the dialog between openings.

#include <cstdint>

#include "forms/tform.h"

namespace quorvel::forms {
class TBitBtn;
class TRadioGroup;
}  // namespace quorvel::forms

namespace quorvel::ui {

// The port number last recorded by OK (1 to 8); 0 until then.
extern std::int32_t ComPortNumber;
// The port number the selection showed when the dialog was created (1).
extern std::int32_t ComPortAtCreate;

class Tcomsetup final : public forms::TForm {
public:
  // Builds the dialog hidden, then runs FormCreate.
  explicit Tcomsetup(forms::TObject* owner);
  ~Tcomsetup() override;
  Tcomsetup(const Tcomsetup&) = delete;
  Tcomsetup& operator=(const Tcomsetup&) = delete;

  forms::TRadioGroup* RadioGroup1 = nullptr;
  forms::TBitBtn* BitBtn1 = nullptr;  // "&OK"
  forms::TBitBtn* BitBtn2 = nullptr;  // "&Cancel"

  void BitBtn1Click(forms::TObject* Sender);
  void BitBtn2Click(forms::TObject* Sender);
  void FormCreate(forms::TObject* Sender);
};

// The one instance, created at start-up.
extern Tcomsetup* comsetup;

}  // namespace quorvel::ui
