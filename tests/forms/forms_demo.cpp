// A small window with one of each control, for looking at the form layer
// under a real X server: forms_demo [--dialog] [--focus-memo] [--seconds N]
#include "forms/tapplication.h"
#include "forms/tbevel.h"
#include "forms/tbutton.h"
#include "forms/tcheckbox.h"
#include "forms/tedit.h"
#include "forms/tform.h"
#include "forms/tlabel.h"
#include "forms/tmainmenu.h"
#include "forms/tmemo.h"
#include "forms/tradiogroup.h"
#include "forms/ttimer.h"
#include "support/qtwidgets.h"

#include <QFontInfo>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include <cstring>
#include <string>

using namespace quorvel::forms;

namespace {

// The main window of the demo. Its controls are created with the form as owner; only status and
// memo are kept as members, because a menu handler and main need them after construction.
class DemoForm final : public TForm {
public:
  explicit DemoForm(TObject* owner) : TForm(owner) {
    SetCaption("Form layer demo");
    SetDesignedPosition(40, 30);
    auto* menu = new TMainMenu(this);
    auto* file = new TMenuItem(menu, "&File");
    auto* exit = new TMenuItem(file, "E&xit");
    // Closing the main form also ends Run, so this item leaves the program.
    exit->OnClick = [this](TObject*) { Close(); };
    auto* setup = new TMenuItem(menu, "&Setup");
    new TMenuItem(setup, "&Communications Setup");
    new TMenuItem(setup, "&Alarm Settings");
    auto* help = new TMenuItem(menu, "&Help");
    // The handler reads status when the item is chosen, not now. The label does not exist yet at
    // this point, but it is set before the constructor ends and so before any click can arrive.
    help->OnClick = [this](TObject*) { status->SetCaption("  Help chosen"); };
    // Set after the menu has been added, so that the menu bar is part of the outer size. With the
    // classic frame this leaves a client area of 466 by 425, and the lowest control ends at 376 +
    // 25 = 401.
    SetOuterSize(474, 471);

    auto* edit1 = new TEdit(this);
    edit1->SetBounds(80, 9, 57, 21);
    edit1->SetText("4000");
    auto* send = new TButton(this);
    send->SetCaption("Send &Minimum");
    send->SetBounds(136, 8, 89, 25);
    auto* edit2 = new TEdit(this);
    edit2->SetBounds(80, 41, 57, 21);
    auto* max = new TButton(this);
    max->SetCaption("Send Ma&ximum");
    max->SetBounds(136, 40, 89, 25);

    auto* colors = new TRadioGroup(this);
    colors->SetCaption("Select Color:");
    colors->SetBounds(80, 80, 129, 89);
    colors->SetItems({"Flashing Red", "Yellow/Amber", "Green"});
    // The index refers to the items just set, so it comes after them; 0 selects the first.
    colors->SetItemIndex(0);
    auto* sets = new TRadioGroup(this);
    sets->SetCaption("Which Set (2 are allowed):");
    sets->SetBounds(224, 80, 145, 89);
    sets->SetItems({"1", "2"});
    sets->SetItemIndex(0);
    auto* check = new TCheckBox(this);
    check->SetCaption("Enable Color Trigger (if equipped)");
    check->SetBounds(80, 176, 201, 17);

    auto* level = new TLabel(this);
    level->SetCaption("Level:");
    level->SetBounds(8, 200, 29, 13);
    auto* low = new TLabel(this);
    low->SetCaption("Low:");
    low->SetBounds(48, 200, 23, 13);
    auto* edit3 = new TEdit(this);
    edit3->SetBounds(80, 201, 57, 21);
    auto* color_send = new TButton(this);
    color_send->SetCaption("Send Color Trigger and Levels");
    color_send->SetBounds(248, 200, 161, 25);

    auto* bevel = new TBevel(this);
    bevel->SetBounds(16, 232, 440, 30);
    memo = new TMemo(this);
    // Lies inside the bevel: 236 to 258 within its 232 to 262, and 24 to 224 within its 16 to 456.
    memo->SetBounds(24, 236, 200, 22);
    memo->SetLines({"   A memo line that wraps at the right edge of its box."});

    auto* alarm = new TButton(this);
    alarm->SetCaption("Send &Alarm Value");
    alarm->SetBounds(24, 264, 233, 25);
    auto* note = new TLabel(this);
    note->SetWordWrap(true);
    // Only the weight is named; the other font fields keep their defaults.
    note->SetFont(TFont{.bold = true});
    note->SetBounds(24, 296, 385, 57);
    note->SetCaption(
        "NOTE: YOUR PRODUCT MAY NOT HAVE THIS ALARM FEATURE. REFER TO THE DOCUMENTATION "
        "TO FIND THIS INFORMATION.");
    status = new TLabel(this);
    status->SetFont(TFont{.height_px = 16, .bold = true, .color = clRed});
    status->SetBounds(32, 376, 369, 25);
    status->SetCaption("  Enter Alarm Settings First!");
    SetActiveControl(edit1);
  }

  TLabel* status = nullptr;
  TMemo* memo = nullptr;
};

// A fixed-size dialog shown modally by main. Both buttons do no more than close it, so the result
// of ShowModal does not tell OK from Cancel, and the selected port is not read.
class DemoDialog final : public TForm {
public:
  explicit DemoDialog(TObject* owner) : TForm(owner) {
    SetCaption("Communications Setup");
    SetBorderStyle(bsDialog);
    SetClientSize(250, 250);
    // The focus starts in the radio group, not in an edit box, so a plain O or C presses its
    // button without Alt.
    SetBareMnemonics(true);
    auto* ports = new TRadioGroup(this);
    ports->SetCaption("Comport Select");
    ports->SetBounds(24, 40, 97, 185);
    ports->SetItems({"COM 1", "COM 2", "COM 3", "COM 4", "COM 5", "COM 6", "COM 7", "COM 8"});
    ports->SetItemIndex(0);
    auto* ok = new TBitBtn(this);
    ok->SetCaption("&OK");
    ok->SetBounds(144, 48, 81, 25);
    ok->OnClick = [this](TObject*) { Close(); };
    auto* cancel = new TBitBtn(this);
    cancel->SetCaption("&Cancel");
    cancel->SetBounds(144, 88, 81, 25);
    cancel->OnClick = [this](TObject*) { Close(); };
    SetActiveControl(ports);
  }
};

}  // namespace

// Options may come in any order and unknown ones are passed over. The timers are set up before Run
// and fire once its loop is going.
int main(int argc, char** argv) {
  TApplication app(argc, argv);
  bool dialog = false;
  bool focus_memo = false;
  int seconds = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dialog") == 0) dialog = true;
    if (std::strcmp(argv[i], "--focus-memo") == 0) focus_memo = true;
    // Takes the next argument as its value and steps over it. As the last argument it is ignored,
    // and seconds stays 0, which means no time limit.
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = std::stoi(argv[++i]);
  }
  auto* demo = app.CreateForm<DemoForm>();
  // Replaces the first edit box chosen in the constructor. This has to happen before the form is
  // first shown, because later showings return to the control that last had the focus.
  if (focus_memo) demo->SetActiveControl(demo->memo);
  auto* setup = app.CreateForm<DemoDialog>();
  // The delay lets the main window come up first, so that the dialog opens over it from within the
  // running loop.
  if (dialog) QTimer::singleShot(300, qtw::W(qtw::W(qtw::W(app))), [setup] { setup->ShowModal(); });
  // A second gives the window system time to put its frame on the window. The report is still
  // printed while the dialog is open, since timers also fire in a modal loop.
  QTimer::singleShot(1000, qtw::W(qtw::W(qtw::W(app))), [] {
    // What the window system made of the main window, for the record.
    TForm* form = Application->MainForm();
    const QMargins m = qtw::Margins(form->OuterMargins());
    // The family names are temporary strings that live until the end of this statement, so the
    // pointers from c_str hold for the whole call.
    std::fprintf(stderr, "frame %d %d %d %d, window %dx%d, client %dx%d, regular %s, bold %s\n",
                 m.left(), m.top(), m.right(), m.bottom(), qtw::W(form)->width(), qtw::W(form)->height(),
                 form->ClientWidth(), form->ClientHeight(),
                 QFontInfo(qt::ToQFont(TFont{})).family().toStdString().c_str(),
                 QFontInfo(qt::ToQFont(TFont{.bold = true})).family().toStdString().c_str());
  });
  if (seconds > 0) QTimer::singleShot(seconds * 1000, qtw::W(qtw::W(qtw::W(app))), [] { Application->Terminate(); });
  return app.Run();
}
