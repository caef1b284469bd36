/*
 * Links each object into its owner's list and deletes owned objects from the back of it.
 */
#include "forms/tobject.h"

#include <algorithm>

namespace quorvel::forms {

TObject::TObject(TObject* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->owned_.push_back(this);
}

TObject::~TObject() {
  DestroyOwned();
  if (owner_ != nullptr) std::erase(owner_->owned_, this);
}

void TObject::DestroyOwned() {
  while (!owned_.empty()) {
    TObject* last = owned_.back();
    // Popped before the delete, as the destructor that runs may itself change this list.
    owned_.pop_back();
    last->owner_ = nullptr;  // already gone from this list
    delete last;
  }
}

}  // namespace quorvel::forms
