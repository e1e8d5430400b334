#pragma once
// Inside the plug-in the cloud folder picker shows its notices in the plug-ins' own notice strip:
// the picker's sources, compiled into the plug-in, find this header first (see CMakeLists.txt).
#include "filemenu/shared/SimpleNoticeFrame.h"
