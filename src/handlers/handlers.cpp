#include "handlers/handlers.h"

namespace odl::handlers {

app::Registry all() {
  app::Registry registry;
  // Each area adds its handlers here as it lands.
  return registry;
}

}  // namespace odl::handlers
