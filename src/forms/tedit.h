#pragma once
// A one-line edit box.
//
// Text() is the box's whole text in the 8-bit code page of a frame (each port
// converts: Latin-1 on Qt, the system's ANSI code page on Windows; '?' for a
// character the code page has not). MaxLength limits only what is typed or
// pasted from then on (editlimit.h); 0 means no limit. OnChange runs after
// every change of the text, typed or set, with the box as Sender.

#include "forms/dispatch.h"
#include "forms/tcontrol.h"
#include "sys/ansistring.h"

namespace quorvel::forms {

class TEdit final : public TControl {
public:
  explicit TEdit(TForm* form);

  sys::AnsiString Text() const;
  void SetText(const sys::AnsiString& text);

  int MaxLength() const { return max_length_; }
  // Shared: stores the limit and has the port fit its native one.
  void SetMaxLength(int max_length);

  bool IsEditBox() const override { return true; }

  TNotifyEvent OnChange;

private:
  // Port: sets the native limit to NativeEditLimit() for the text now in the
  // box, keeping cursor and selection.
  void FitNativeLimit();

  int max_length_ = 0;
};

}  // namespace quorvel::forms
