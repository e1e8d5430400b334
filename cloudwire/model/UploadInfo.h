#pragma once
// Records of uploading and downloading file content.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "cloudwire/model/FileItem.h"

// A single pre-upload whose content is not yet on the server.
struct UploadInfo {
    UploadInfo() : fileId(0) {}

    int64_t fileId;
    std::string uploadUrl;
};

// One part already stored in a multi-part upload.
struct PartInfo {
    PartInfo() : partId(0), size(0) {}

    int32_t partId;
    int64_t size;  // bytes
};

struct PreUploadFile {
    PreUploadFile() : size(0), contentCreatedAt(0), contentModifiedAt(0) {}

    std::string name;
    int64_t size;
    std::string md5;
    std::string blockMD5;
    int64_t contentCreatedAt;
    int64_t contentModifiedAt;
    std::string encryptKey;
};

struct BatchPreUploadRequest {
    BatchPreUploadRequest() : tokenTimeout(0), parent(0) {}

    int64_t tokenTimeout;
    int64_t parent;
    std::list<PreUploadFile> files;  // in the order the uploads are announced
};

struct UploadUrl {
    UploadUrl() : fileId(0) {}

    std::string name;
    int64_t fileId;
    std::string uploadUrl;
};

struct FailedException {
    std::string type;
    std::string code;
    std::string message;
    std::string requestId;
};

struct FailedInfo {
    FailedInfo() : extra1(0), extra2(0), extra3(0) {}

    std::string name;
    FailedException exception;
    std::wstring note;
    int32_t extra1;
    int32_t extra2;
    int32_t extra3;
};

struct BatchPreUploadResponse {
    std::list<UploadUrl> uploadUrlList;  // content still to be uploaded
    std::vector<FileItem> uploadedList;  // content the server already holds
    std::list<FailedInfo> failedList;    // refused by the server
};
