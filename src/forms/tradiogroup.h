#pragma once
// A captioned frame holding one column of radio items, drawn and laid out
// like the classic radio group: an etched frame whose top line runs through
// the middle of the caption, the items sharing the height below the caption
// evenly.
// ItemIndex is the zero-based index of the chosen item, -1 for none, and
// follows the technician's clicks. OnClick runs after a click changes it.

#include "forms/dispatch.h"
#include "forms/tcontrol.h"

#include <QGroupBox>

#include <string>
#include <vector>

class QButtonGroup;
class QRadioButton;

namespace quorvel::forms {

class TRadioGroup final : public TControl<QGroupBox> {
public:
  explicit TRadioGroup(TForm* form);

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  void SetItems(const std::vector<std::string>& items);
  int ItemCount() const { return static_cast<int>(buttons_.size()); }
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The radio item widget of index (for focus and tests).
  QRadioButton* Item(int index) const;

  TNotifyEvent OnClick;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void ArrangeItems();

  QButtonGroup* group_ = nullptr;
  std::vector<QRadioButton*> buttons_;
};

}  // namespace quorvel::forms
