// The request handlers of every area, as both hosts (the desktop
// application and the headless host) register them with the router.
#pragma once

#include "app/registry.h"

namespace odl::handlers {

// A registry with the handlers of the vault, the journal and the planner.
app::Registry all();

}  // namespace odl::handlers
