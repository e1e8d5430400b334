#pragma once
// The one interface of a single file, local or remote. A file object is built over a Path, caches
// one FILE_DIR_INFO of its file and is held through a shared pointer by one caller at a time.
// Operations that a kind of file does not offer answer -4 and leave lastError alone; every other
// failure returns its code and (unless the class says otherwise) stores it in lastError.
#include <cstdint>
#include <string>

#include "cloudwire/model/FileItem.h"
#include "common/CommonExport.h"
#include "common/resources/Path.h"

class COMMON_API IFile {
public:
    explicit IFile(const Path& path);
    IFile(const IFile&) = default;
    IFile& operator=(const IFile&) = default;
    virtual ~IFile() = 0;

    // --- The cached record, by field mask (FileInfoMask.h) ---
    // Copies the selected fields of from into info.
    virtual void setInfo(const FILE_DIR_INFO& from, const int32_t& mask);
    // A default record holding the selected fields of info (mask 0 gives the defaults).
    virtual FILE_DIR_INFO getInfo(const int32_t& mask);

    // --- Names and places ---
    virtual int32_t remove();
    virtual int32_t rename(const std::wstring& newName);
    virtual int32_t copy(const Path& destFolder, bool autoRename);
    virtual int32_t move(const Path& destFolder, bool autoRename);
    virtual bool isExist();

    // --- Content; read and write answer the byte count on success ---
    virtual int32_t open(int32_t mode);
    virtual int32_t close();
    virtual int32_t read(const int64_t& offset, uint32_t length, uint8_t* buffer);
    virtual int32_t write(const uint8_t* data, uint32_t length, const int64_t& offset);

    // --- Properties on the disk or the server ---
    virtual int32_t getProperty(FILE_DIR_INFO& out, const int32_t& mask);
    virtual int32_t setProperty(const FILE_DIR_INFO& from, const int32_t& mask);

    FILE_DIR_INFO info;
    std::wstring localPath;
    int64_t ownerId;
    int32_t lastError;
};
