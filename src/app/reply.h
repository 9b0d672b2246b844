// The answer to one request: a JSON value, or one Russian error text.
#pragma once

#include "core/result.h"
#include "json/value.h"

namespace odl::app {

using Reply = Result<json::Value>;

}  // namespace odl::app
