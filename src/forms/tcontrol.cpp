/*
 * Stores the accessible texts, then has the native control refreshed from them.
 */
#include "forms/tcontrol.h"

#include "forms/accessiblename.h"
#include "forms/tlabel.h"

namespace quorvel::forms {

void TControl::SetAccessibleName(const std::string& name) {
  accessible_name_ = name;
  ApplyAccessibleText();
}

void TControl::SetAccessibleDescription(const std::string& description) {
  accessible_description_ = description;
  ApplyAccessibleText();
}

// A non-empty own name wins, so setting an empty one brings back the naming label's caption.
std::string TControl::AccessibleName() const {
  if (!accessible_name_.empty()) return accessible_name_;
  if (naming_label_ != nullptr) return NameFromLabelCaption(naming_label_->Caption());
  return {};
}

}  // namespace quorvel::forms
