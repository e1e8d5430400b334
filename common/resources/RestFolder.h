#pragma once
// The IFolder of a folder on the server, with the operations only remote folders offer: one page
// of a listing, a child found by name, a free child name, an item's permissions, the entries of a
// zip file on the server, unpacking it there, and a download count. Each operation borrows its own
// plain REST client and gives it back on every path; the server's -1409 (name taken) becomes
// -9008 and, for isExist, -1404 becomes -9009.
#include <cstdint>
#include <list>
#include <string>

#include "cloudwire/model/DownloadTimesInfo.h"
#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/FileItemPage.h"
#include "cloudwire/model/PageParam.h"
#include "common/CommonExport.h"
#include "common/resources/IFolder.h"
#include "common/resources/Path.h"

class UserContext;

// The one conversion of a server record into the wide record the file-system layer holds: every
// mapped field is overwritten, the flag bits 0x1 to 0x8 follow the record's four booleans and
// every other field and flag bit of target keeps its value.
COMMON_API void fileItemToFileDirInfo(FILE_DIR_INFO& target, const FileItem& item);

// Each record of the page, in order, converted onto a new entry at the end of out.
COMMON_API void appendFileDirInfos(std::list<FILE_DIR_INFO>& out, const FileItemPage& page);

// A server's UTF-8 name in wide form, whole: a NUL inside stays in the name (the text conversions
// end at the first one), so that the checks of local names see the name the server sent.
COMMON_API std::wstring serverNameToWide(const std::string& name);

class COMMON_API RestFolder : public IFolder {
public:
    RestFolder(const Path& path, UserContext* context);
    ~RestFolder() override;
    RestFolder(const RestFolder&) = delete;
    RestFolder& operator=(const RestFolder&) = delete;

    // --- Life of the folder ---
    // extraType 1 a computer folder, 2 a disk folder; the Path's extraId is the operation selector.
    int32_t create(int32_t extraType, bool autoMerge) override;
    int32_t create() override;
    int32_t remove() override;
    int32_t rename(const std::wstring& newName) override;
    // info becomes the record of the new copy.
    int32_t copy(const Path& destFolder, bool autoRename) override;
    int32_t move(const Path& destFolder, bool autoRename) override;
    // lastError keeps the answer: 0, -9009 for a folder the server does not know, or the code of
    // a failed request.
    bool isExist() override;

    // --- Contents and properties ---
    // Every child, 1000 per request, folders before files; out stays empty after a failure.
    int32_t listFolder(std::list<FILE_DIR_INFO>& out) override;
    int32_t getProperty(FILE_DIR_INFO& out, const int32_t& mask) override;
    // One page, appended to out (not cleared); total is what the server reports.
    virtual int32_t listPage(std::list<FILE_DIR_INFO>& out, const PageParam& page, int64_t& total);
    // The child of child's parent named child's name and of child's type; -9008 when none is.
    virtual int32_t getRemoteInfoByName(const Path& child, FILE_DIR_INFO& out);
    // A name no child of item's parent holds: name, else name cut before its last "(" with (2),
    // (3), ... appended. A failure leaves the last candidate in name.
    virtual int32_t getNewName(const Path& item, std::wstring& name);
    virtual int32_t getFilePermissions(const Path& item, const int64_t& userId, File_Permissions& out);

    // --- Zip files and counters ---
    virtual int32_t listZipFileItem(int64_t fileId, int64_t owner, std::string parentId, int32_t pageSize,
                                    int32_t offset, std::list<FILE_DIR_INFO>& out);
    virtual int32_t UnzipOnlineFile(int64_t fileId, int64_t owner, int64_t parent, std::string password,
                                    std::string ids);
    virtual int32_t getDownloadNumber(int64_t accountId, int64_t userId, DownloadTimesInfo& out);

private:
    int32_t fail(int32_t code) {
        lastError = code;
        return code;
    }

    UserContext* context;
};
