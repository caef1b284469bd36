#pragma once
// The Qt port's native objects, for the port and for tests that drive the
// windows with QTest. The program's own code (src/ui, src/crash) never
// includes this: it has the form layer's public headers.

#include "sys/ansistring.h"

#include <QString>

class QAction;
class QApplication;
class QFont;
class QMenuBar;
class QRadioButton;
class QWidget;

namespace quorvel::forms {
class TControl;
class TForm;
class TMainMenu;
class TMenuItem;
class TRadioGroup;
struct TFont;
}  // namespace quorvel::forms

namespace quorvel::forms::qt {

// The process's QApplication (nullptr before the TApplication exists).
QApplication* NativeApplication();
// A form's top-level widget.
QWidget* Window(const TForm* form);
// The area below the menu bar, where the controls are (Qt widgets that a
// Qt-specific form places itself go here too).
QWidget* Client(const TForm* form);
// A control's widget.
QWidget* Widget(const TControl* control);
// A radio group's item widget, nullptr for an index out of range.
QRadioButton* RadioItem(const TRadioGroup* group, int index);
QMenuBar* MenuBar(const TMainMenu* menu);
QAction* Action(const TMenuItem* item);
// The form or control a widget belongs to (the widget itself or an
// ancestor), nullptr for none.
TForm* FormOf(const QWidget* widget);
TControl* ControlOf(const QWidget* widget);

// The 8-bit code page of the Qt port: Latin-1, '?' for other characters.
sys::AnsiString ToAnsi(const QString& text);
QString FromAnsi(const sys::AnsiString& text);

// The Qt font that shows font (the color is applied through the palette).
QFont ToQFont(const TFont& font);

}  // namespace quorvel::forms::qt
