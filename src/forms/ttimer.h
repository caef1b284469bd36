#pragma once
// A timer on the GUI thread. Created enabled, counting Interval from its
// creation. Setting Enabled to the value it has changes nothing; false to
// true starts a fresh interval; changing Interval while enabled restarts the
// count. OnTimer runs through Dispatch, Sender = the timer, as a message of
// the loop (also inside a nested message processing). Precise timing.

#include "forms/dispatch.h"

#include <QObject>
#include <QTimer>

namespace quorvel::forms {

class TTimer final : public QObject {
public:
  explicit TTimer(TObject* owner);

  int Interval() const { return interval_ms_; }
  void SetInterval(int interval_ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  TNotifyEvent OnTimer;

private:
  void Restart();

  QTimer timer_;
  int interval_ms_ = 1000;
  bool enabled_ = true;
};

}  // namespace quorvel::forms
