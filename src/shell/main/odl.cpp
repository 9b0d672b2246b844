// The process entry of odl and of its test build odl-automation, which
// differs by one switch: WebKitWebDriver may drive its window.
#include "shell/run_app.h"

#ifndef ODL_AUTOMATION
#define ODL_AUTOMATION 0
#endif
#ifndef ODL_DEV_SERVER
#define ODL_DEV_SERVER 0
#endif

int main() {
  odl::shell::run_app({.automation = ODL_AUTOMATION != 0, .dev_server = ODL_DEV_SERVER != 0});
}
