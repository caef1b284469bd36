#pragma once
// The base of every object of the form layer: the Sender of its events, and
// the owner of the objects made with it as owner.
//
// An owner destroys what it owns when it is destroyed, last made first. An
// owned object destroyed earlier leaves its owner's list. A class whose owned
// objects live inside its native object (a form's controls, a menu's items)
// calls DestroyOwned() first in its own destructor, while that native object
// is still there.
//
// Does not: hold any native object itself; the backend's objects live behind
// each class's own Impl.

#include <vector>

namespace quorvel::forms {

class TObject {
public:
  // owner: the object that destroys this one, or nullptr (the caller does).
  explicit TObject(TObject* owner = nullptr);
  virtual ~TObject();
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  TObject* Owner() const { return owner_; }

protected:
  // Destroys the owned objects, last made first. Safe to call more than once.
  void DestroyOwned();

private:
  TObject* owner_ = nullptr;
  std::vector<TObject*> owned_;  // in the order they were made
};

}  // namespace quorvel::forms
