// The request handlers of every area, as both hosts (the desktop
// application and the headless host) register them with the router.
#pragma once

#include <cstdint>
#include <functional>

#include "app/registry.h"

namespace odl::handlers {

// The current time in whole seconds since 1970-01-01 UTC.
using UnixClock = std::function<std::int64_t()>;

// A registry with the handlers of the vault, the journal, the planner and
// the backups. Every unlock purges the planner's trash of the new vault
// before the router keeps it, with the time of `clock` (empty: the system's
// UTC clock; only the headless host passes another, for tests).
app::Registry all(UnixClock clock = {});

}  // namespace odl::handlers
