// The answer to one request: a JSON value, or one Russian error text.
#pragma once

#include <string_view>

#include "core/result.h"
#include "json/value.h"

namespace odl::app {

using Reply = Result<json::Value>;

// The answer of a call that needs the application's window while there is
// none (before it is shown, or after it closed).
inline constexpr std::string_view kNoWindowText = "Окно приложения недоступно";

}  // namespace odl::app
