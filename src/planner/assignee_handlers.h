// The assignee requests as the router serves them: the list, and one change
// answered with the list after it.
#pragma once

#include "app/registry.h"

namespace odl::planner {

void register_assignee_handlers(app::Registry& registry);

}  // namespace odl::planner
