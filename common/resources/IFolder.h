#pragma once
// The one interface of a single folder, local or remote; it parallels IFile (same Path, same field
// mask, -4 for what a kind does not offer, which leaves lastError alone). lastError starts at -1 and
// takes the code of every failing operation, argument checks included.
#include <cstdint>
#include <list>
#include <string>

#include "cloudwire/model/FileItem.h"
#include "common/CommonExport.h"
#include "common/resources/Path.h"

class COMMON_API IFolder {
public:
    explicit IFolder(const Path& path);
    IFolder(const IFolder&) = default;
    IFolder& operator=(const IFolder&) = default;
    virtual ~IFolder() = 0;

    // --- The cached record, by field mask (FileInfoMask.h) ---
    // Copies the fields of bits 0x1 to 0x400 of from into info; 0x800 and 0x1000 are ignored.
    virtual void setInfo(const FILE_DIR_INFO& from, const int32_t& mask);
    // A default record holding the fields of bits 0x1 to 0x800 of info; 0x1000 is ignored.
    virtual FILE_DIR_INFO getInfo(const int32_t& mask);

    // --- Life of the folder ---
    virtual int32_t create(int32_t extraType, bool autoMerge);
    virtual int32_t create();
    virtual int32_t remove();
    virtual int32_t rename(const std::wstring& newName);
    virtual int32_t copy(const Path& destFolder, bool autoRename);
    virtual int32_t move(const Path& destFolder, bool autoRename);
    virtual bool isExist();

    // --- Contents and properties ---
    // Every child, folders before files; out is cleared first.
    virtual int32_t listFolder(std::list<FILE_DIR_INFO>& out);
    virtual int32_t getProperty(FILE_DIR_INFO& out, const int32_t& mask);

    FILE_DIR_INFO info;
    std::wstring localPath;
    int64_t ownerId;
    int64_t extraId;
    int32_t lastError;
};
