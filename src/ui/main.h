#pragma once
// Tmain: the main window, where the technician works. It holds the four value
// boxes and the choices every command frame is built from, the four send
// buttons, the menu bar that opens the dialogs, the red status line and the
// serial port `comms` every frame leaves by (owned here, closed when the
// window is destroyed).
//
// It checks nothing that is typed: every value goes out as the box holds it,
// one byte per character. Its one guard concerns alarms: the Alarm frame goes
// out only once the alarm settings have been confirmed, otherwise a reminder
// shows on the status line for 3000 ms (statusrule.h).
//
// The color sequence (colorsequence.h) shows the wait window, sends one or
// three frames with a pacing wait after each and hides the wait window again,
// also when a send fails. The pacing wait processes window messages, so every
// command of the window stays live during a sequence and runs to its end
// inside the wait; a sequence started that way runs whole. No handler catches
// a failure: it leaves the handler at once and reaches the application's
// exception handling.

#include <memory>

#include "forms/tform.h"
#include "sys/ansistring.h"
#include "ui/statusrule.h"

namespace quorvel::forms {
class TButton;
class TCheckBox;
class TEdit;
class TLabel;
class TMainMenu;
class TMenuItem;
class TRadioGroup;
class TTimer;
}  // namespace quorvel::forms

namespace quorvel::link {
class TApdComPort;
}  // namespace quorvel::link

namespace quorvel::ui {

class Tmain final : public forms::TForm {
public:
  // The length every value box takes as its limit at its first change.
  static constexpr int kValueLimit = 8;

  // Builds the window hidden, with every control in place, Timer1 running
  // and the port closed on COM 1.
  explicit Tmain(forms::TObject* owner);
  ~Tmain() override;
  Tmain(const Tmain&) = delete;
  Tmain& operator=(const Tmain&) = delete;

  forms::TMainMenu* MainMenu1 = nullptr;
  forms::TMenuItem* File1 = nullptr;
  forms::TMenuItem* Exit1 = nullptr;
  forms::TMenuItem* Setup1 = nullptr;
  forms::TMenuItem* CommunicationsSetup1 = nullptr;
  std::unique_ptr<link::TApdComPort> comms;
  forms::TButton* Send = nullptr;     // "Send &Minimum"
  forms::TEdit* Edit1 = nullptr;      // Minimum box
  forms::TButton* Button1 = nullptr;  // "Send Ma&ximum"
  forms::TEdit* Edit2 = nullptr;      // Maximum box
  forms::TMenuItem* Help1 = nullptr;
  forms::TMenuItem* AlarmSettings1 = nullptr;
  forms::TButton* Button2 = nullptr;  // "Send &Alarm Value"
  forms::TLabel* Label1 = nullptr;    // the alarm note
  forms::TLabel* Label2 = nullptr;    // the status line
  forms::TTimer* Timer1 = nullptr;    // clears the status line
  forms::TCheckBox* CheckBox1 = nullptr;
  forms::TEdit* Edit3 = nullptr;      // Low box
  forms::TButton* Button3 = nullptr;  // "Send Color Trigger and Levels"
  forms::TEdit* Edit4 = nullptr;      // High box
  forms::TLabel* Label3 = nullptr;
  forms::TLabel* Label4 = nullptr;
  forms::TLabel* Label5 = nullptr;
  forms::TRadioGroup* RadioGroup1 = nullptr;  // "Select Color:"
  forms::TRadioGroup* RadioGroup2 = nullptr;  // "Which Set (2 are allowed):"

  void Exit1Click(forms::TObject* Sender);
  void CommunicationsSetup1Click(forms::TObject* Sender);
  void SendClick(forms::TObject* Sender);
  void Edit1Change(forms::TObject* Sender);
  void Button1Click(forms::TObject* Sender);
  void Edit2Change(forms::TObject* Sender);
  void Help1Click(forms::TObject* Sender);
  void AlarmSettings1Click(forms::TObject* Sender);
  void Button2Click(forms::TObject* Sender);
  void Timer1Timer(forms::TObject* Sender);
  void Button3Click(forms::TObject* Sender);

private:
  // The color letter of the color chosen now in RadioGroup1.
  char ColorLetter() const;
  // Puts a decision of the status rule on Label2 and Timer1.
  void ApplyStatus(const StatusChange& change);

  sys::AnsiString minimum_frame_;  // the Minimum frame being sent
  sys::AnsiString frame_;          // the Maximum frame or a frame of the color sequence
};

// The one instance, created first at start-up: the application's main form.
extern Tmain* main;

}  // namespace quorvel::ui
