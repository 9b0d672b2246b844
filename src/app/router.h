// The request router: turns one decoded request into one reply.
//
// Which gates a request passes is its type's row of traits
// (protocol::request_traits). The gates, in order (the first that answers
// ends the request):
//  1. the early gate (the appearance requests and the PDF export), served
//     before everything else;
//  2. the desktop gate (openLink, clipboardImageFiles): a vault check under
//     the lock, then their work without it;
//  3. the request's file dialog, shown without the lock (a cancelled dialog
//     answers null);
//  4. the AppState lock, held until the answer is built ("Хранилище
//     недоступно" when broken, except for the requests served broken: lock
//     and close, so the user can always lock and quit);
//  5. the requests refused while a lock request is pending;
//  6. the requests that need no vault;
//  7. everything else needs the open vault;
//  8. exactly one handler runs.
// Secret fields are overwritten with zeros when their handler returns.
#pragma once

#include "app/app_state.h"
#include "app/registry.h"
#include "app/reply.h"
#include "desktop/desktop.h"
#include "protocol/request.h"

namespace odl::app {

inline constexpr std::string_view kStoreUnavailableText = "Хранилище недоступно";
inline constexpr std::string_view kLockedText = "Дневник заблокирован";
inline constexpr std::string_view kLockingText = "Дневник блокируется";
inline constexpr std::string_view kUnknownOperationText = "Неизвестная операция";

class Router {
 public:
  // `state` and `desktop` must outlive the router.
  Router(AppState& state, desktop::Desktop& desktop, Registry registry);

  // Serves `request` on the calling thread, blocking as long as it takes.
  // The request stays the caller's; its secret field is all zero bytes when
  // this returns (also on failure). Exceptions from handlers pass
  // through, leaving the AppState lock broken if they left while it was held.
  Reply route(protocol::Request& request);

 private:
  Result<std::optional<desktop::DialogRequest>> dialog_of(const protocol::Request& request);
  Reply route_locked(protocol::Request& request, const std::optional<std::filesystem::path>& chosen);

  AppState& state_;
  desktop::Desktop& desktop_;
  const Registry registry_;
};

}  // namespace odl::app
