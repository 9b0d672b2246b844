// Asking the system whether the user's session is locked.
#pragma once

namespace odl::app {

// Asks logind for the LockedHint of this process's session (the session
// object "auto": the caller's own session, or the user's display session),
// with a short time limit. Any failure (no system bus, no logind, no
// session, a slow answer) counts as not locked.
bool logind_session_locked();

}  // namespace odl::app
