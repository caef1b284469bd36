#pragma once
// For tests that drive the Qt port with QTest: the Qt widget behind a form or
// control of the form layer, typed after the control (W(edit)->selectedText()).

#include "forms/qt/native.h"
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

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <memory>
#include <type_traits>

namespace quorvel::qtw {

inline QWidget* W(const forms::TForm* form) { return forms::qt::Window(form); }
inline QWidget* W(const forms::TControl* control) { return forms::qt::Widget(control); }
inline QLineEdit* W(const forms::TEdit* edit) {
  return static_cast<QLineEdit*>(forms::qt::Widget(edit));
}
inline QPushButton* W(const forms::TButton* button) {
  return static_cast<QPushButton*>(forms::qt::Widget(button));
}
inline QCheckBox* W(const forms::TCheckBox* box) {
  return static_cast<QCheckBox*>(forms::qt::Widget(box));
}
inline QLabel* W(const forms::TLabel* label) {
  return static_cast<QLabel*>(forms::qt::Widget(label));
}
inline QPlainTextEdit* W(const forms::TMemo* memo) {
  return static_cast<QPlainTextEdit*>(forms::qt::Widget(memo));
}
inline QGroupBox* W(const forms::TRadioGroup* group) {
  return static_cast<QGroupBox*>(forms::qt::Widget(group));
}
inline QMenuBar* W(const forms::TMainMenu* menu) { return forms::qt::MenuBar(menu); }
inline QAction* W(const forms::TMenuItem* item) { return forms::qt::Action(item); }
template <class T>
auto W(const std::unique_ptr<T>& object) {
  return W(object.get());
}
inline QWidget* W(const forms::TForm& form) { return forms::qt::Window(&form); }
// Qt objects stand for themselves.
template <class Q>
  requires std::is_base_of_v<QObject, Q>
Q* W(Q* object) {
  return object;
}

// The QApplication (a context object for QTimer::singleShot and the like).
inline QApplication* App() { return forms::qt::NativeApplication(); }
inline QApplication* W(const forms::TApplication& /*application*/) { return App(); }
inline QMargins Margins(const forms::TMargins& m) { return {m.left, m.top, m.right, m.bottom}; }
// The client area of a form.
inline QWidget* ClientOf(const forms::TForm* form) { return forms::qt::Client(form); }
inline QRadioButton* ItemOf(const forms::TRadioGroup* group, int index) {
  return forms::qt::RadioItem(group, index);
}

}  // namespace quorvel::qtw
namespace qtw = quorvel::qtw;
