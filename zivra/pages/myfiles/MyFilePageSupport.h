#pragma once
// What the My Files page's sources share beside the pages' notices: its modal confirmation and
// the test of an infected file.
#include "cloudwire/model/FileItem.h"
#include "zivra/controls/PageNotices.h"

namespace Vessa {
namespace myfiles {

// A modal confirmation (OK and Cancel) of the notice type; true when the user accepted it.
inline bool confirmed(NoticeMgr* notices, bool& busy, int type, const wchar_t* titleKey,
                      const wchar_t* textKey) {
    return askModal(notices, busy, 1, type, titleKey, textKey);
}

// A file the server found infected (status 5 or 6): it is only recovered or deleted.
inline bool isInfectedFile(const FILE_DIR_INFO& info) {
    return info.type == FILE_TYPE_FILE && (info.status == 5 || info.status == 6);
}

}  // namespace myfiles
}  // namespace Vessa
