// The task-link requests as the router serves them: the list of links, a
// task made from a diary fragment, and the undo of that creation.
#pragma once

#include "app/registry.h"

namespace odl::planner {

void register_link_handlers(app::Registry& registry);

}  // namespace odl::planner
