#pragma once
// A captioned frame holding one column of radio items, drawn and laid out
// like the classic radio group: an etched frame whose top line runs through
// the middle of the caption, the items sharing the height below the caption
// evenly. The group is one tab stop (the chosen item's); the arrow keys go
// round it, choosing the item they reach (radioarrow.h).
// ItemIndex is the zero-based index of the chosen item, -1 for none, and
// follows the technician's clicks. OnClick runs after a click changes it.

#include "forms/dispatch.h"
#include "forms/tcontrol.h"

#include <string>
#include <vector>

namespace quorvel::forms {

class TRadioGroup final : public TControl {
public:
  explicit TRadioGroup(TForm* form);

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  void SetItems(const std::vector<std::string>& items);
  int ItemCount() const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The item that has the focus, -1 when none has.
  int FocusedItem() const;

  TNotifyEvent OnClick;
};

}  // namespace quorvel::forms
