#pragma once
// A one-line edit box.
//
// Text() is the box's whole text in the 8-bit code page (Latin-1: one byte
// per character, '?' for a character Latin-1 has not). MaxLength limits only
// what is typed or pasted from then on (a paste is cut to what fits) and
// never shortens text already in the box; 0 means no limit. OnChange runs
// after every change of the text, typed or set, with the box as Sender.
//
// Qt's own limit cuts longer text, so the Qt limit is kept at
// max(MaxLength, current length) and re-evaluated after every change, with
// cursor and selection restored.

#include "forms/dispatch.h"
#include "forms/tcontrol.h"
#include "sys/ansistring.h"

#include <QLineEdit>

namespace quorvel::forms {

// Latin-1 conversions of the 8-bit code page.
sys::AnsiString ToAnsi(const QString& text);
QString FromAnsi(const sys::AnsiString& text);

class TEdit final : public TControl<QLineEdit> {
public:
  explicit TEdit(TForm* form);

  sys::AnsiString Text() const;
  void SetText(const sys::AnsiString& text);

  int MaxLength() const { return max_length_; }
  void SetMaxLength(int max_length);

  TNotifyEvent OnChange;

private:
  void FitQtLimit();

  int max_length_ = 0;
};

}  // namespace quorvel::forms
