#pragma once
// A window of the program (never a toolkit dialog, which closes on Escape,
// picks a default button and re-centres itself on every show).
//
// - Controls are placed in the client area, the area below the menu bar, at
//   client-relative 96-dpi pixel positions.
// - The first showing is centred on the screen unless SetDesignedPosition()
//   placed the window; later showings come back where the window was left
//   (placement.h).
// - The first showing puts the focus on the active control; later showings
//   give it back to the control that had it when the window was hidden.
// - Close(): on the main form a quit request (Application->Terminate()), the
//   window staying on screen until the running handler has returned; on any
//   other form it hides the form, which ends a modal showing. The close box
//   does the same.
// - ShowModal() blocks input to every other window of the program (a click or
//   key that reaches one is dropped with a beep) and returns mrCancel however
//   the form was closed.
// - No default and no cancel button: Enter presses only the focused button,
//   Escape closes nothing. A form that wants Enter or Escape for itself
//   (a report dialog's OK) sets KeyPreview and OnKeyDown. Alt+letter presses the control whose caption has
//   that mnemonic, at once; with SetBareMnemonics(true) the bare letter does
//   too, unless an edit box has the focus (mnemonic.h).
//
// For assistive technology the main form is the program's window and every
// other form a dialog, modal while shown modally (the port's part); a form
// can carry a description, read after its title as it opens (a message box's
// message). Nothing on the screen changes for it.
//
// Outer size (SetOuterSize) is frame + title bar + menu bar + client. Where
// the window system reports the frame it is used; where it does not, the
// classic Windows metrics at 96 dpi below are.
//
// Port: the backend defines the members not marked shared (tform.cpp has
// ShowModal, Modal, the mnemonic searches and the accessible description's
// setter, which hands it to the port's ApplyAccessibleDescription).

#include "forms/dispatch.h"
#include "forms/geometry.h"
#include "forms/mnemonic.h"
#include "forms/tfont.h"
#include "forms/tobject.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::forms {

class TControl;
class TMainMenu;
class TPageControl;

// A key as the classic library names it: its virtual-key code (vkReturn,
// vkEscape; 'A' to 'Z' and '0' to '9' for letters and digits).
using TKey = unsigned short;
inline constexpr TKey vkReturn = 0x0D;
inline constexpr TKey vkEscape = 0x1B;
// A key handler; it sets key to 0 to take the key.
using TKeyEvent = std::function<void(TObject* Sender, TKey& key)>;

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

enum class TFormBorderStyle { bsSizeable, bsDialog, bsNone };
using enum TFormBorderStyle;

// Classic Windows metrics at 96 dpi, used where the window system reports no
// frame of its own.
inline constexpr int kSizeableFrame = 4;  // SM_CXSIZEFRAME
inline constexpr int kDialogFrame = 3;    // SM_CXFIXEDFRAME
inline constexpr int kCaptionHeight = 19; // SM_CYCAPTION
inline constexpr int kMenuBarHeight = 19; // SM_CYMENU

// The classic frame of a border style (frame edges and caption).
TMargins ClassicMargins(TFormBorderStyle style);

class TForm : public TObject {
public:
  // owner: the application (Application, which then owns and destroys the
  // form) or nullptr (the caller owns it). The form starts hidden.
  explicit TForm(TObject* owner);
  ~TForm() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // Shared: what assistive technology reads after the form's title; empty
  // for none.
  void SetAccessibleDescription(const std::string& description);
  const std::string& AccessibleDescription() const { return accessible_description_; }

  void SetBorderStyle(TFormBorderStyle style);
  TFormBorderStyle BorderStyle() const { return border_style_; }

  void SetColor(TColor color);
  void SetFont(const TFont& font);

  // The client area's size (below the menu bar).
  void SetClientSize(int width, int height);
  // For a shown form: the new client size, the window's centre kept where
  // it was and the window moved into its screen's work area where it would
  // stick out (KeepCentre, placement.h). On a hidden form: SetClientSize.
  void SetClientSizeKeepingCentre(int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;
  // The whole window's size: frame, title bar and menu bar included.
  void SetOuterSize(int width, int height);
  // The whole window on the screen, frame included.
  TRect OuterBounds() const;

  // A window placed by design: its outer top-left corner on the screen.
  // Without this the first showing is centred.
  void SetDesignedPosition(int left, int top);

  void SetMenu(TMainMenu* menu);
  TMainMenu* Menu() const { return menu_; }

  // Shows the form, not modal, and brings it to the front.
  void Show();
  void Hide();
  void Close();
  // Shows the form modally and processes messages until it is hidden.
  // Returns mrCancel. Raises sys::Exception for a form already visible.
  // Shared.
  int ShowModal();
  bool Visible() const;
  bool Modal() const { return modal_; }

  // The control that gets the focus at the first showing.
  void SetActiveControl(TControl* control);
  // The control of this form that has the focus now, nullptr for none.
  TControl* FocusedControl() const;
  // Tab order of the given controls, first to last.
  void SetTabOrder(std::initializer_list<TControl*> controls);
  void SetBareMnemonics(bool on) { bare_mnemonics_ = on; }
  bool BareMnemonics() const { return bare_mnemonics_; }

  // A window of its own: owned by no other window of the program, with a
  // task-bar button of its own, brought to the foreground as it shows (a
  // report while none of the program's other windows is on screen, as
  // after a failed start). Set before the first showing; the port honours
  // it at each showing.
  void SetStandalone(bool on) { standalone_ = on; }
  bool Standalone() const { return standalone_; }

  // With KeyPreview set, every key that goes down on the form (on whichever
  // of its controls has the focus) goes to OnKeyDown first, before the
  // mnemonics and the controls; a key the handler sets to 0 is taken, and
  // nothing else sees it. Keys without a code of their own are not
  // previewed (the ports map Enter, Escape, letters and digits).
  bool KeyPreview = false;
  TKeyEvent OnKeyDown;
  // Shared: the port calls this for every key that goes down on the form;
  // true when OnKeyDown took it. The handler runs as Dispatch runs one.
  bool PreviewKey(TKey key);

  // The outer margins (frame and title bar) in use: reported by the window
  // system where it does, else ClassicMargins().
  TMargins OuterMargins() const;

  // For the controls: registration in the form (in creation order).
  void AddControl(TControl* control);
  void RemoveControl(TControl* control);
  const std::vector<TControl*>& Controls() const { return controls_; }

  // Shared: the enabled, visible control whose mnemonic key presses, or
  // nullptr. The port asks this for every key that goes down on the form
  // and, when it answers, presses that control at once and drops the key.
  TControl* MnemonicTarget(const TMnemonicKey& key, bool edit_box_focused) const;

  // A page of a page control, by its tab.
  struct TTabMnemonic {
    TPageControl* pages = nullptr;
    int index = -1;
    explicit operator bool() const { return pages != nullptr; }
    // Selects the page and focuses the page control.
    void Select() const;
  };
  // Shared: asked when MnemonicTarget() answers nothing (the form's other
  // controls come first): the page whose tab's mnemonic key selects, on a
  // visible, enabled page control, or none. The port then calls Select() at
  // once and drops the key.
  TTabMnemonic TabMnemonicTarget(const TMnemonicKey& key, bool edit_box_focused) const;

  struct Impl;
  Impl& Native() const { return *impl_; }

private:
  // Port: the native side of entering and leaving a modal showing.
  void BeginNativeModal();
  void EndNativeModal();
  // Port: hands AccessibleDescription() to the form's window.
  void ApplyAccessibleDescription();

  std::unique_ptr<Impl> impl_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once destroyed
  std::vector<TControl*> controls_;
  TMainMenu* menu_ = nullptr;
  std::string accessible_description_;
  TFormBorderStyle border_style_ = bsSizeable;
  bool modal_ = false;
  bool bare_mnemonics_ = false;
  bool standalone_ = false;
};

}  // namespace quorvel::forms
