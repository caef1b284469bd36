#pragma once
// A timer on the GUI thread. Created enabled, counting Interval from its
// creation. Setting Enabled to the value it has changes nothing; false to
// true starts a fresh interval; changing Interval while enabled restarts the
// count. OnTimer runs through Dispatch, Sender = the timer, as a message of
// the loop (also inside a nested message processing). Precise timing.
//
// Port: constructor, destructor, StartNative and StopNative; the rule above
// is shared (ttimer.cpp).

#include "forms/dispatch.h"
#include "forms/tobject.h"

#include <memory>

namespace quorvel::forms {

class TTimer final : public TObject {
public:
  explicit TTimer(TObject* owner);
  ~TTimer() override;

  int Interval() const { return interval_ms_; }
  void SetInterval(int interval_ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  TNotifyEvent OnTimer;

  struct Impl;

private:
  void Restart();
  // Port: (re)starts the native timer for interval_ms_ from now / stops it.
  void StartNative();
  void StopNative();

  std::unique_ptr<Impl> impl_;
  int interval_ms_ = 1000;
  bool enabled_ = true;
};

}  // namespace quorvel::forms
