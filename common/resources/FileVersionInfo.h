#pragma once
// One entry of a remote file's version list, with the server's UTF-8 texts already in wide form.
#include <cstdint>
#include <string>

#include "cloudwire/model/FileItem.h"

struct FileVersionInfo {
    FileVersionInfo()
        : id(-1),
          parent(-1),
          type(1),
          ownedBy(0),
          size(0),
          status(0),
          modifiedAt(0),
          createdAt(0),
          createdBy(0),
          modifiedBy(0),
          contentCreatedAt(-1),
          contentModifiedAt(-1) {}

    int64_t id;
    int64_t parent;
    std::wstring name;
    int32_t type;
    int64_t ownedBy;
    int64_t size;
    int32_t status;
    int64_t modifiedAt;  // FILETIME
    int64_t createdAt;   // FILETIME
    int64_t createdBy;
    int64_t modifiedBy;
    std::wstring objectId;
    Fingerprint fingerprint;
    int64_t contentCreatedAt;   // FILETIME; -1 when not set
    int64_t contentModifiedAt;  // FILETIME; -1 when not set
    std::wstring extraText;     // carried for the layout of the record; nothing fills it
    std::wstring createdByName;
    std::wstring version;
};
