#pragma once
// The notice record lives with the UI kit's records, which every window shares.
#include "zivra/ui_kit/NoticeInfo.h"
