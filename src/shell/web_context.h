// The web context that the window's web view runs in: ephemeral (no cache,
// cookie or storage of the page reaches the disk), serving the embedded page
// on the application's own secure scheme under the content-security policy,
// and starting no download.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace odl::shell {

// A new context; `automation` lets WebKitWebDriver drive it (test builds).
// The caller owns the reference.
WebKitWebContext* make_web_context(const std::string& csp, bool automation);

}  // namespace odl::shell
