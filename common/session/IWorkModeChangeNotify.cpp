/*
 * Supplies the default consent for listeners that override nothing.
 */
#include "common/session/IWorkModeChangeNotify.h"

int IWorkModeChangeNotify::changeWorkMode(const int&) { return 0; }

IWorkModeChangeNotify::~IWorkModeChangeNotify() = default;
