// The planner's read requests as the router serves them: the overview, the
// card lists, one task, the stored draft, task states, the task query and
// the task history.
#pragma once

#include "app/registry.h"

namespace odl::planner {

void register_read_handlers(app::Registry& registry);

}  // namespace odl::planner
