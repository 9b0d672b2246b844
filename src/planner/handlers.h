// The planner's requests as the router serves them.
#pragma once

#include "app/registry.h"

namespace odl::planner {

void register_planner_handlers(app::Registry& registry);

}  // namespace odl::planner
