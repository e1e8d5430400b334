#pragma once
// The records of files and folders in the trash. Texts are UTF-8 as the server sends them, except
// path; times stay Unix milliseconds as sent.
#include <cstdint>
#include <list>
#include <string>
#include <utility>

// One file in the trash.
struct FileNodeInfo {
    FileNodeInfo()
        : id(0),
          parent(0),
          type(1),
          size(0),
          versions(0),
          status(0),
          createdAt(0),
          modifiedAt(0),
          ownedBy(0),
          createdBy(0),
          modifiedBy(0),
          contentCreatedAt(0),
          contentModifiedAt(0),
          isShare(false),
          isSync(false),
          isSharelink(false),
          isEncrypt(false),
          linkCount(0),
          previewable(false),
          veltStatus(0) {}

    void setName(std::string value) { name = std::move(value); }
    void setPath(std::wstring value) { path = std::move(value); }
    void setThumbnailUrls(std::list<std::string> value) { thumbnailUrls = std::move(value); }

    int64_t id;
    int64_t parent;  // the folder the file was in
    int32_t type;    // FILE_TYPE: 1 a file
    std::string name;
    int64_t size;
    std::string objectId;
    int32_t versions;
    int32_t status;
    std::string md5;
    int64_t createdAt;
    int64_t modifiedAt;
    int64_t ownedBy;
    int64_t createdBy;
    int64_t modifiedBy;
    std::string mender;
    std::string menderName;
    int64_t contentCreatedAt;
    int64_t contentModifiedAt;
    bool isShare;
    bool isSync;
    bool isSharelink;
    bool isEncrypt;
    int32_t linkCount;
    bool previewable;
    int32_t veltStatus;  // classification status of the file
    std::list<std::string> thumbnailUrls;
    std::wstring path;  // the folder it was deleted from, filled by the trash manager
};

// One folder in the trash.
struct FolderNodeInfo {
    FolderNodeInfo()
        : id(0),
          type(0),
          status(0),
          createdAt(0),
          modifiedAt(0),
          ownedBy(0),
          createdBy(0),
          modifiedBy(0),
          contentCreatedAt(0),
          contentModifiedAt(0),
          parent(0),
          isShare(false),
          isSync(false),
          isSharelink(false),
          isEncrypt(false),
          linkCount(0) {}

    void setName(std::string value) { name = std::move(value); }
    void setPath(std::wstring value) { path = std::move(value); }

    int64_t id;
    int32_t type;  // FILE_TYPE: 0 a folder
    std::string name;
    int32_t status;
    int64_t createdAt;
    int64_t modifiedAt;
    int64_t ownedBy;
    int64_t createdBy;
    int64_t modifiedBy;
    std::string mender;
    std::string menderName;
    int64_t contentCreatedAt;
    int64_t contentModifiedAt;
    int64_t parent;
    bool isShare;
    bool isSync;
    bool isSharelink;
    bool isEncrypt;
    int32_t linkCount;
    std::string extraType;
    std::wstring path;  // the folder it was deleted from, filled by the trash manager
};
