#pragma once
// A text label of fixed size (no auto-size): one line, or wrapped at word
// boundaries with SetWordWrap(true). Text from the top-left corner. Takes no
// focus.

#include "forms/tcontrol.h"

#include <QLabel>

#include <string>

namespace quorvel::forms {

class TLabel final : public TControl<QLabel> {
public:
  explicit TLabel(TForm* form);

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool WordWrap() const { return wordWrap(); }
  void SetWordWrap(bool wrap) { setWordWrap(wrap); }
};

}  // namespace quorvel::forms
