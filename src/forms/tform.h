#pragma once
// A window of the program: a top-level QWidget (never a QDialog, which closes
// on Escape, picks a default button and re-centres itself on every show).
//
// - Controls are placed in Client(), the area below the menu bar, at
//   client-relative 96-dpi pixel positions.
// - The first showing is centered on the screen unless SetDesignedPosition()
//   placed the window; later showings come back where the window was left.
// - The first showing puts the focus on the active control; later showings
//   give it back to the control that had it when the window was hidden.
// - Close(): on the main form a quit request (Application->Terminate()), the
//   window staying on screen until the running handler has returned; on any
//   other form it hides the form, which ends a modal showing. The close box
//   does the same. A close event of another form is always accepted (an
//   ignored one would veto quitting in Qt).
// - ShowModal() blocks input to every other window and returns mrCancel
//   however the form was closed.
// - No default and no cancel button: Enter presses only the focused button,
//   Escape closes nothing. Alt+letter presses the control whose caption has
//   that mnemonic; with SetBareMnemonics(true) the bare letter does too,
//   unless an edit box has the focus.
//
// Outer size (SetOuterSize) is frame + title bar + menu bar + client. Where
// the window system reports the frame it is used; where it does not (the
// offscreen platform, or before the window manager has framed the window) the
// classic Windows metrics at 96 dpi are used: sizeable frame 4 px each side,
// fixed dialog frame 3 px, caption 19 px (18 + a 1 px line), menu bar 19 px.

#include "forms/dispatch.h"
#include "forms/tfont.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <optional>
#include <string>

class QMenuBar;

namespace quorvel::forms {

class TMainMenu;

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

class TForm : public QWidget {
public:
  // owner: the application (Application, which then owns and destroys the
  // form) or nullptr (the caller owns it). The form starts hidden.
  explicit TForm(TObject* owner);
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  void SetBorderStyle(TFormBorderStyle style);
  TFormBorderStyle BorderStyle() const { return border_style_; }

  void SetColor(TColor color);
  void SetFont(const TFont& font);

  // The client area's size (below the menu bar).
  void SetClientSize(int width, int height);
  int ClientWidth() const;
  int ClientHeight() const;
  // The whole window's size: frame, title bar and menu bar included.
  void SetOuterSize(int width, int height);

  // A window placed by design: its outer top-left corner on the screen.
  // Without this the first showing is centered.
  void SetDesignedPosition(int left, int top);

  void SetMenu(TMainMenu* menu);
  TMainMenu* Menu() const { return menu_; }
  // The area the controls are placed in.
  QWidget* Client() const { return client_; }

  // Shows the form, not modal, and brings it to the front.
  void Show();
  void Hide();
  void Close();
  // Shows the form modally and processes messages until it is hidden.
  // Returns mrCancel. Raises sys::Exception for a form already visible.
  int ShowModal();
  bool Visible() const { return isVisible(); }
  bool Modal() const { return modal_; }

  // The control that gets the focus at the first showing.
  void SetActiveControl(QWidget* control);
  // Tab order of the given controls, first to last.
  void SetTabOrder(std::initializer_list<QWidget*> controls);
  void SetBareMnemonics(bool on) { bare_mnemonics_ = on; }
  bool BareMnemonics() const { return bare_mnemonics_; }

  // The outer margins (frame and title bar) in use: reported by the window
  // system where it does, else the classic metrics above.
  QMargins OuterMargins() const;

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool IsMainForm() const;
  void ApplyWindowFlags();
  void LayoutAreas();
  void ApplyOuterSize();
  void PlaceForShowing();
  void RestoreFocus();
  bool PressBareMnemonic(QKeyEvent* event);
  int MenuHeight() const;

  QWidget* client_ = nullptr;
  TMainMenu* menu_ = nullptr;
  TFormBorderStyle border_style_ = bsSizeable;
  std::optional<QSize> outer_size_;
  std::optional<QPoint> designed_position_;
  std::optional<QPoint> left_at_;  // where the window was when last hidden
  bool shown_before_ = false;
  bool modal_ = false;
  bool bare_mnemonics_ = false;
  QPointer<QWidget> active_control_;
  QPointer<QWidget> focus_at_hide_;
  QPointer<QWidget> activate_after_modal_;
};

}  // namespace quorvel::forms
