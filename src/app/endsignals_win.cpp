#include "app/endsignals.h"

namespace quorvel::app {

void EndOnSignals() {}

}  // namespace quorvel::app
