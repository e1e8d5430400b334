#pragma once
// What the My Files page's sources share beside the pages' notices: its modal confirmation.
#include "zivra/controls/PageNotices.h"

namespace Vessa {
namespace myfiles {

// A modal confirmation (OK and Cancel) of the notice type; true when the user accepted it.
inline bool confirmed(NoticeMgr* notices, bool& busy, int type, const wchar_t* titleKey,
                      const wchar_t* textKey) {
    return askModal(notices, busy, 1, type, titleKey, textKey);
}

}  // namespace myfiles
}  // namespace Vessa
