/*
 * Defines the process-wide language id, zero until a connection sets it.
 */
#include "mailplug/AddinState.h"

namespace VessaMailplug {
int outlookLanguageId = 0;
}
