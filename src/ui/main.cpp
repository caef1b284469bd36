/*
 * Builds the main window and turns its buttons and menu commands into frames, sent through the one
 * serial port object the window owns. Typed values go out as minimum, maximum or level frames,
 * while the alarm and port choices come from globals that two modal dialogs fill in. Two rule
 * functions decide what the status line and its timer do, and a single method applies their
 * answers. The color button sends up to three frames with a wait after each, and the window keeps
 * handling input during those waits.
 */
#include "ui/main.h"

#include <cassert>
#include <chrono>
#include <cstdint>

#include "forms/tapplication.h"
#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tedit.h"
#include "forms/tfont.h"
#include "forms/tlabel.h"
#include "forms/tmainmenu.h"
#include "forms/tradiogroup.h"
#include "forms/ttimer.h"
#include "link/apdcomport.h"
#include "link/frames.h"
#include "ui/alarmdlg.h"
#include "ui/colorsequence.h"
#include "ui/commsdlg.h"
#include "ui/helpdlg.h"
#include "ui/statusrule.h"
#include "ui/wait_u.h"

namespace quorvel::ui {

Tmain* main = nullptr;

namespace {

// The pacing wait's message processing: the application's, so clicks, menu
// commands and timer ticks all run inside the wait.
void ProcessWindowMessages(std::chrono::milliseconds max_wait) {
  forms::Application->ProcessMessagesFor(max_wait);
}

// Hides the wait window however the color sequence ends, so that a failed
// send leaves no wait window behind; the failure itself goes on.
class WaitWindowShowing final {
public:
  explicit WaitWindowShowing(TfrmWait* wait) : wait_(wait) { wait_->Show(); }
  ~WaitWindowShowing() { wait_->Hide(); }
  // Not copyable, so that Hide runs once for each Show.
  WaitWindowShowing(const WaitWindowShowing&) = delete;
  WaitWindowShowing& operator=(const WaitWindowShowing&) = delete;

private:
  // Borrowed: the window is shown and hidden here but not deleted, and must outlive this object.
  TfrmWait* wait_;
};

}  // namespace

Tmain::Tmain(forms::TObject* owner) : forms::TForm(owner), comms(std::make_unique<link::TApdComPort>()) {
  SetCaption("Quorvel Version 3.0 for Tessik");
  SetBorderStyle(forms::bsSizeable);
  SetColor(forms::clBtnFace);
  SetFont(forms::TFont{});

  MainMenu1 = new forms::TMainMenu(this);
  File1 = new forms::TMenuItem(MainMenu1, "&File");
  Exit1 = new forms::TMenuItem(File1, "E&xit");
  Setup1 = new forms::TMenuItem(MainMenu1, "&Setup");
  CommunicationsSetup1 = new forms::TMenuItem(Setup1, "&Communications Setup");
  AlarmSettings1 = new forms::TMenuItem(Setup1, "&Alarm Settings");
  Help1 = new forms::TMenuItem(MainMenu1, "&Help");
  Exit1->OnClick = forms::Bind(this, &Tmain::Exit1Click);
  CommunicationsSetup1->OnClick = forms::Bind(this, &Tmain::CommunicationsSetup1Click);
  AlarmSettings1->OnClick = forms::Bind(this, &Tmain::AlarmSettings1Click);
  Help1->OnClick = forms::Bind(this, &Tmain::Help1Click);

  // The menu bar is in place, so the outer size leaves the client area the
  // controls were laid out for.
  SetOuterSize(474, 471);
  SetDesignedPosition(605, 242);

  Edit1 = new forms::TEdit(this);
  Edit1->SetBounds(80, 9, 57, 21);
  Edit1->OnChange = forms::Bind(this, &Tmain::Edit1Change);

  Send = new forms::TButton(this);
  Send->SetCaption("Send &Minimum");
  Send->SetBounds(136, 8, 89, 25);
  Send->OnClick = forms::Bind(this, &Tmain::SendClick);

  Edit2 = new forms::TEdit(this);
  Edit2->SetBounds(80, 41, 57, 21);
  Edit2->OnChange = forms::Bind(this, &Tmain::Edit2Change);

  Button1 = new forms::TButton(this);
  Button1->SetCaption("Send Ma&ximum");
  Button1->SetBounds(136, 40, 89, 25);
  Button1->OnClick = forms::Bind(this, &Tmain::Button1Click);

  RadioGroup1 = new forms::TRadioGroup(this);
  RadioGroup1->SetCaption("Select Color:");
  // The order matters: ColorLetterFor maps index 1 to 'Y' and 2 to 'G', and everything else to
  // 'F'.
  RadioGroup1->SetItems({"Flashing Red", "Yellow/Amber", "Green"});
  RadioGroup1->SetItemIndex(0);
  RadioGroup1->SetBounds(80, 80, 129, 89);

  RadioGroup2 = new forms::TRadioGroup(this);
  RadioGroup2->SetCaption("Which Set (2 are allowed):");
  // The index, not the caption, goes into the color frames: set "2" is passed as 1.
  RadioGroup2->SetItems({"1", "2"});
  RadioGroup2->SetItemIndex(0);
  RadioGroup2->SetBounds(224, 80, 145, 89);

  CheckBox1 = new forms::TCheckBox(this);
  CheckBox1->SetCaption("Enable Color Trigger (if equipped)");
  CheckBox1->SetBounds(80, 176, 201, 17);

  Label3 = new forms::TLabel(this);
  Label3->SetCaption("Level:");
  Label3->SetBounds(8, 200, 29, 13);

  Label4 = new forms::TLabel(this);
  Label4->SetCaption("Low:");
  Label4->SetBounds(48, 200, 23, 13);

  Edit3 = new forms::TEdit(this);
  Edit3->SetBounds(80, 201, 57, 21);
  // Shares Edit1's handler, which acts on the box that sent the event.
  Edit3->OnChange = forms::Bind(this, &Tmain::Edit1Change);

  Label5 = new forms::TLabel(this);
  Label5->SetCaption("High:");
  Label5->SetBounds(144, 200, 25, 13);

  Edit4 = new forms::TEdit(this);
  Edit4->SetBounds(176, 201, 57, 21);
  Edit4->OnChange = forms::Bind(this, &Tmain::Edit1Change);

  // What a screen reader says for the value boxes: the Minimum and Maximum
  // boxes are named after the buttons that send them, Low and High by their
  // labels.
  Edit1->SetAccessibleName("Minimum");
  Edit2->SetAccessibleName("Maximum");
  Label4->SetFocusControl(Edit3);
  Label5->SetFocusControl(Edit4);

  Button3 = new forms::TButton(this);
  Button3->SetCaption("Send Color Trigger and Levels");
  Button3->SetBounds(248, 200, 161, 25);
  Button3->OnClick = forms::Bind(this, &Tmain::Button3Click);

  Button2 = new forms::TButton(this);
  Button2->SetCaption("Send &Alarm Value");
  Button2->SetBounds(24, 264, 233, 25);
  Button2->OnClick = forms::Bind(this, &Tmain::Button2Click);

  Label1 = new forms::TLabel(this);
  Label1->SetCaption(
      "NOTE: YOUR PRODUCT MAY NOT HAVE THIS ALARM FEATURE. REFER TO THE DOCUMENTATION TO "
      "FIND THIS INFORMATION.");
  Label1->SetBounds(24, 296, 385, 57);
  Label1->SetFont(forms::TFont{.bold = true});
  Label1->SetWordWrap(true);

  Label2 = new forms::TLabel(this);
  Label2->SetBounds(32, 376, 369, 25);
  Label2->SetFont(forms::TFont{.height_px = 16, .bold = true, .color = forms::clRed});
  Label2->SetWordWrap(false);
  // The reminder it shows is announced as it appears.
  Label2->SetAlert(true);

  // Send Alarm Value comes straight after Send Maximum, ahead of the color controls, although it
  // sits below them in the window.
  SetTabOrder({Edit1, Send, Edit2, Button1, Button2, RadioGroup1, RadioGroup2, CheckBox1, Edit3,
               Edit4, Button3});
  SetActiveControl(Edit1);

  // Runs from the window's creation: its first tick blanks the status line.
  Timer1 = new forms::TTimer(this);
  Timer1->SetInterval(static_cast<int>(kStatusHold.count()));
  Timer1->OnTimer = forms::Bind(this, &Tmain::Timer1Timer);
}

// Defined here, where TApdComPort is a complete type, as the unique_ptr needs in order to delete
// it.
Tmain::~Tmain() = default;

void Tmain::Exit1Click(forms::TObject* /*Sender*/) { Close(); }

void Tmain::CommunicationsSetup1Click(forms::TObject* /*Sender*/) {
  comsetup->ShowModal();
  // Runs however the dialog was closed. The number is 0 until OK is first used, so cancelling
  // before that selects COM 1; after COM 3 was confirmed, a later Cancel passes 3 again.
  comms->SetComNumber(ComPortNumber == 0 ? 1 : static_cast<std::uint16_t>(ComPortNumber));
}

void Tmain::SendClick(forms::TObject* /*Sender*/) {
  // If building the frame throws, nothing is sent and the member keeps the previous frame.
  minimum_frame_ = link::BuildMinimumFrame(Edit1->Text());
  comms->SendFrame(minimum_frame_);
}

void Tmain::Edit1Change(forms::TObject* Sender) {
  // Edit1, Edit3 and Edit4 share this handler, so the box is found through Sender. Bind it to
  // TEdit controls only: for another type the cast gives null, and the assert is gone in builds
  // with NDEBUG.
  auto* box = dynamic_cast<forms::TEdit*>(Sender);
  assert(box != nullptr && "Edit1Change serves value boxes only");
  box->SetMaxLength(kValueLimit);
}

void Tmain::Button1Click(forms::TObject* /*Sender*/) {
  // Shares frame_ with the color sequence, whereas the minimum frame has a member of its own.
  frame_ = link::BuildMaximumFrame(Edit2->Text());
  comms->SendFrame(frame_);
}

void Tmain::Edit2Change(forms::TObject* /*Sender*/) { Edit2->SetMaxLength(kValueLimit); }

void Tmain::Help1Click(forms::TObject* /*Sender*/) { Help->ShowModal(); }

// OK in this dialog only fills in the alarm globals; a frame goes out when Send Alarm Value is
// clicked.
void Tmain::AlarmSettings1Click(forms::TObject* /*Sender*/) { alarms->ShowModal(); }

void Tmain::Button2Click(forms::TObject* /*Sender*/) {
  // The port is opened whatever follows; a failure here leaves the status
  // line and Timer1 as they were.
  if (!comms->Open()) comms->SetOpen(true);
  // Built whether or not it will be sent. Alarm 2 with "Above" gives (2, 1); before the first OK
  // the values are (0, 0), and the rule below is told so through AlarmsEntered = 0.
  const sys::AnsiString frame = link::BuildAlarmFrame(AlarmNumber, AlarmAction);
  const StatusChange change = OnAlarmSend(AlarmsEntered);
  // Sent before the status is applied, so a send that throws leaves the caption and the timer
  // unchanged.
  if (change.send_alarm_frame) comms->SendFrame(frame);
  ApplyStatus(change);
}

void Tmain::Timer1Timer(forms::TObject* /*Sender*/) {
  ApplyStatus(OnStatusTick());
}

void Tmain::ApplyStatus(const StatusChange& change) {
  // A missing caption keeps the text shown, whereas one that is present but empty blanks the
  // label.
  if (change.caption) Label2->SetCaption(std::string(*change.caption));
  switch (change.timer) {
    case TimerChange::kKeep:
      return;
    case TimerChange::kStop:
      Timer1->SetEnabled(false);
      return;
    case TimerChange::kRestart:
      Timer1->SetEnabled(false);  // off, then on: a fresh count
      Timer1->SetEnabled(true);
      return;
  }
}

char Tmain::ColorLetter() const { return ColorLetterFor(RadioGroup1->ItemIndex()); }

void Tmain::Button3Click(forms::TObject* /*Sender*/) {
  // Read before the first wait, because input handled during a wait can change the selection.
  const char letter = ColorLetter();
  // Has to be a named local declared before Run: its destructor hides the window on return and on
  // an exception alike.
  const WaitWindowShowing showing(frmWait);
  const ColorSequence sequence(letter, CheckBox1->Checked());
  // The lambdas read the controls when Run calls them, not here, so later edits count. The check
  // box was read once, when the sequence was built.
  sequence.Run({.set_index = [this] { return RadioGroup2->ItemIndex(); },
                .low_text = [this] { return Edit3->Text(); },
                .high_text = [this] { return Edit4->Text(); }},
               [this](const sys::AnsiString& frame) {
                 // A click on Send Maximum during the wait may overwrite frame_. The sequence does
                 // not depend on it afterwards, since each frame is assigned afresh before it is
                 // sent.
                 frame_ = frame;
                 comms->SendFrame(frame_);
                 // The wait follows the last frame too, so the wait window stays up for three
                 // waits with the box ticked and for one with it clear.
                 comms->PacingWait(ProcessWindowMessages);
               });
}

}  // namespace quorvel::ui
