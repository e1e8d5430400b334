#pragma once
// Plain records that many windows share: the file node of a list row, what a notice box shows,
// a user or group of the share and member lists; and the silent shell copy.
#include <cstdint>
#include <string>

#include "cloudwire/model/FileItem.h"
// What a notice box shows has one definition, with the notice boxes (a header of plain records).
#include "zivra/controls/NoticeInfo.h"

class UserContext;

namespace Vessa {

// One row's item: the remote record and the context it belongs to (not owned).
struct UIFileNode {
    FILE_DIR_INFO fileInfo;
    UserContext* userContext = nullptr;
};

// A user or group as the share and member windows fill it.
struct ShareMemberItem {
    int64_t id = 0;
    std::wstring name;
    std::wstring loginName;
    int64_t ownerId = 0;
    int type = 0;
    int64_t value1 = 0;
    int64_t value2 = 0;
    int64_t value3 = 0;
    int64_t value4 = 0;
    std::wstring email;
    std::wstring department;
    std::wstring description;
    std::wstring role = L"viewer";
};

// Copies a file or a whole folder onto the target without any dialog, creating folders and
// replacing files; -1000 when either path is null, else the shell's answer (0 for success).
// Each path may have at most 259 characters.
int shellCopyFile(const wchar_t* source, const wchar_t* target);

}  // namespace Vessa
