#pragma once
// Inside the plug-in the cloud folder picker lists a node behind the plug-ins' own busy box: the
// picker's sources, compiled into the plug-in, find this header first (see CMakeLists.txt).
#include "filemenu/shared/CommonLoadingFrame.h"
