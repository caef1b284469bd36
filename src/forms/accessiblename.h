#pragma once
// The accessible name a label gives the control it names: its caption with
// the mnemonic marks taken out ("&&" stays one '&') and without the colon
// and blanks that end it, so "Low:" names its box "Low" (a screen reader
// says the role after the name; the colon would be read as punctuation).
// A page control's tab names its page's text box the same way ("Call
// &stack": "Call stack").

#include <string>
#include <string_view>

namespace quorvel::forms {

std::string NameFromLabelCaption(std::string_view caption);

// Whether an alert label's new caption is announced: any that is not empty
// or all blanks (clearing a message is not news).
bool AnnouncedCaption(std::string_view caption);

}  // namespace quorvel::forms
