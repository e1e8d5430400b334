#pragma once
// The Xvfb helper lives in tools/testkit/XvfbDisplay.h with the other test helpers; this path
// stays for tests written against it.
#include "tools/testkit/XvfbDisplay.h"
