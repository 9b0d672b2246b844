// odl-headless: the back end over standard input and output, for tests.
#include <unistd.h>

#include <cstdio>

#include "headless/host.h"

int main() { return odl::headless::run_host(STDIN_FILENO, stdout); }
