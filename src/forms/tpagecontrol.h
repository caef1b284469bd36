#pragma once
// A tab control whose pages each show one read-only text: a row of tabs
// (captions with '&' underlining a letter), under it the text of the page
// whose tab is selected, in a fixed-pitch font, lines kept whole (no
// wrapping) with scroll bars. A click on a tab selects its page; the first
// page added is selected. The texts take the focus, their caret moves and
// their text can be selected and copied, not changed.
//
// A tab's '&' letter selects it and focuses the control, as a mnemonic of the
// form (the shared rule: Alt with the letter, or the bare letter where the
// form takes bare mnemonics and no text has the focus).
//
// For assistive technology each page's text box is named after its tab
// (the caption as NameFromLabelCaption turns it into a name: "Call &stack"
// names its box "Call stack"); the tabs are named by their captions, as the
// toolkit names them. Nothing on the screen changes for it.
//
// Does not: hold other controls on its pages.
//
// Port: every member (tpagecontrol_<port>.cpp), the boxes' names with them.

#include "forms/tcontrol.h"

#include <string>

namespace quorvel::forms {

class TPageControl final : public TControl {
public:
  explicit TPageControl(TForm* form);

  // Adds a page at the end; returns its index.
  int AddPage(const std::string& caption, const std::string& text);
  int PageCount() const;
  std::string PageCaption(int index) const;
  std::string PageText(int index) const;
  void SetPageText(int index, const std::string& text);

  int ActivePageIndex() const;
  void SetActivePageIndex(int index);

  // Its texts are text boxes: letters typed there are no mnemonics.
  bool IsEditBox() const override { return true; }
};

}  // namespace quorvel::forms
