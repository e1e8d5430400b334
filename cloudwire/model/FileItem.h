#pragma once
// The records of one node (file or folder) of the cloud drive. Times called FILETIME are 100 ns
// intervals since 1601-01-01 UTC.
#include <cstdint>
#include <string>
#include <utility>

#include "cloudwire/CloudwireExport.h"

enum FILE_TYPE : int32_t { FILE_TYPE_DIR = 0, FILE_TYPE_FILE = 1 };

// The user's rights on a node, one bit per permission key of the server; each enumerator is the
// key with the prefix FP_ (unprefixed names such as copy or delete would clash at global scope).
enum File_Permissions : int32_t {
    FP_browse = 0x1,
    FP_preview = 0x2,
    FP_download = 0x4,
    FP_upload = 0x8,
    FP_editFile = 0x10,
    FP_delete = 0x20,
    FP_publishLink = 0x40,
    FP_authorize = 0x80,  // also set by "folderAuthorization"
    FP_newFolder = 0x100,
    FP_newFile = 0x400,
    FP_updatedVersion = 0x800,
    FP_replyVersion = 0x1000,
    FP_deleteVersion = 0x2000,
    FP_deleteFolder = 0x4000,
    FP_deleteFile = 0x8000,
    FP_copy = 0x10000,
    FP_renameFile = 0x40000,
    FP_renameFolder = 0x80000,
    FP_forwardPersonalSpace = 0x100000,
    FP_sendEmail = 0x200000,
    FP_managingMembers = 0x800000,
    FP_viewLog = 0x1000000,
    FP_viewVersion = 0x2000000,
    FP_fileLock = 0x4000000,
    FP_onlineZip = 0x8000000,
};

struct CLOUDWIRE_API Fingerprint {
    enum Algorithm : int32_t { SHA1 = 0, MD5 = 1, NONE = 2 };
    Fingerprint() : algorithm(NONE) {}

    int32_t algorithm;
    std::string fingerprint;       // "sha1" for algorithm 0, "md5" for algorithm 1
    std::string blockFingerprint;  // sent as "blockMD5" by upload requests
};

struct CLOUDWIRE_API RestInodeSecretLevel {
    RestInodeSecretLevel() : secretLevelId(0), expiredDate(0), expiredSecretLevelId(0) {}

    int64_t secretLevelId;
    int64_t expiredDate;  // Unix milliseconds, as sent
    int64_t expiredSecretLevelId;
};

class CLOUDWIRE_API FileItem {
public:
    FileItem();
    FileItem(const FileItem&) = default;
    FileItem& operator=(const FileItem&) = default;
    virtual ~FileItem();

    void setName(std::string value) { name = std::move(value); }
    void setDescription(std::string value) { description = std::move(value); }
    void setObjectId(std::string value) { objectId = std::move(value); }
    void setFingerprint(Fingerprint value) { fingerprint = std::move(value); }
    void setExtraType(std::string value) { extraType = std::move(value); }

    int64_t id;
    int32_t type;  // FILE_TYPE
    std::string name;
    std::string description;
    int64_t parent;
    int64_t ownedBy;
    int64_t size;
    int64_t createdAt;   // FILETIME
    int64_t modifiedAt;  // FILETIME
    std::string objectId;
    int32_t versions;
    bool isShare;
    bool isSync;
    bool isEncrypt;
    bool isSharelink;
    int32_t status;
    Fingerprint fingerprint;
    int64_t contentCreatedAt;   // FILETIME; -1 when not set
    int64_t contentModifiedAt;  // FILETIME; -1 when not set
    int64_t createdBy;
    int64_t modifiedBy;
    std::string extraType;
    std::string menderName;
    int32_t fileLockedStatus;
    RestInodeSecretLevel restInodeSecretLevel;
    int64_t secretLevelId;
    int64_t expiredDate;  // FILETIME; 0 when none
    int64_t expiredSecretLevelId;
    int32_t author;
    int32_t setAuthor;
    int32_t permission;  // File_Permissions mask
};

class CLOUDWIRE_API FileVersionItem {
public:
    FileVersionItem();
    FileVersionItem(const FileVersionItem&) = default;
    FileVersionItem& operator=(const FileVersionItem&) = default;
    virtual ~FileVersionItem();

    void setFingerprint(Fingerprint value) { fingerprint = std::move(value); }

    int64_t id;
    int32_t type;
    std::string name;
    int64_t parent;
    int64_t ownedBy;
    int64_t size;
    int64_t createdAt;   // FILETIME
    int64_t modifiedAt;  // FILETIME
    std::string objectId;
    bool isEncrypt;
    int32_t status;
    Fingerprint fingerprint;
    int64_t contentCreatedAt;   // FILETIME; -1 when not set
    int64_t contentModifiedAt;  // FILETIME; -1 when not set
    int64_t createdBy;
    int64_t modifiedBy;
    std::string createdByName;
    std::string version;
};

// A node with wide text, as the file-system layer, the caches and the user interface hold it.
struct CLOUDWIRE_API FILE_DIR_INFO {
    enum Flag : int32_t { FLAG_ENCRYPT = 0x1, FLAG_SHARELINK = 0x2, FLAG_SHARE = 0x4, FLAG_SYNC = 0x8 };

    FILE_DIR_INFO();
    // Gives every field its default value again.
    void reset();

    int64_t id;
    int64_t parent;
    std::wstring name;
    int32_t type;  // FILE_TYPE
    int64_t size;
    int64_t modifiedAt;  // FILETIME
    int64_t createdAt;   // FILETIME
    int32_t versions;
    std::wstring objectId;
    Fingerprint fingerprint;
    int32_t flags;
    int64_t modifiedBy;
    std::wstring menderName;
    std::wstring extraType;
    int64_t ownedBy;
    std::wstring locked;
    int32_t status;
    int32_t author;
    int32_t fileLockedStatus;
    int64_t secretLevelId;
    int64_t expiredDate;  // FILETIME
    int64_t expiredSecretLevelId;
    int32_t setAuthor;
    int32_t permission;  // File_Permissions mask
};
