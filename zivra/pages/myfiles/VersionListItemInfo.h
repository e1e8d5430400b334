#pragma once
// One row of a file's version list (or of an archive's entries) in the main program's wide-text
// form of the server's version record.
#include <cstdint>
#include <string>

#include "cloudwire/model/FileItem.h"

struct VersionListItemInfo {
    int64_t id = -1;
    int64_t parent = -1;
    std::wstring name;
    int32_t type = 1;
    int64_t ownedBy = 0;
    int64_t size = 0;
    // FILETIME; the version dialog shows the first.
    int64_t createdAt = 0;
    int64_t modifiedAt = 0;
    std::wstring objectId;
    Fingerprint fingerprint;
    int64_t contentCreatedAt = 0;
    int64_t contentModifiedAt = 0;
    // The version dialog shows the second as the version's user.
    std::wstring createdBy;
    std::wstring createdByName;
    std::wstring version;
};
