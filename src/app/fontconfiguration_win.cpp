// Windows draws with its own fonts: there is no fontconfig to set up.
#include "app/fontconfiguration.h"

namespace quorvel::app {

bool UsePrivateFontConfiguration() { return false; }

std::string PrivateFontConfigurationText() { return {}; }

}  // namespace quorvel::app
