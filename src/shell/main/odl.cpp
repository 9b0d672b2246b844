// The process entry of odl and of its test build odl-automation, which
// differs by one switch: WebKitWebDriver may drive its window.
#include <sys/prctl.h>

#include "shell/run_app.h"

#ifndef ODL_AUTOMATION
#define ODL_AUTOMATION 0
#endif
#ifndef ODL_DEV_SERVER
#define ODL_DEV_SERVER 0
#endif

int main() {
#if !ODL_AUTOMATION
  // No core dump of the journal, and no other process of the user's may
  // attach to read it: its memory holds the key and the entries' text while
  // unlocked. The test build stays open to its tools.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
  odl::shell::run_app({.automation = ODL_AUTOMATION != 0, .dev_server = ODL_DEV_SERVER != 0});
}
