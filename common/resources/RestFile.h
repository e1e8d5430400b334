#pragma once
// The IFile of a file stored on the server, and the steps of an upload that the upload
// transmitter strings together: pre-upload (which may end at once when the server holds the
// content), whole-file or part upload, the listing of the parts already held, the commit and the
// renewal of an expired upload address. Each operation borrows its own REST client from the
// context's network manager and gives it back on every path. The server's -1409 (name taken)
// becomes -9008 and -1404 (no such file) -9009 where the operation says so.
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "cloudwire/codec/RequestParam.h"
#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/UploadInfo.h"
#include "common/CommonExport.h"
#include "common/resources/FileVersionInfo.h"
#include "common/resources/IFile.h"
#include "common/resources/Path.h"

class CQorvTask;
class UserContext;

class COMMON_API RestFile : public IFile {
public:
    RestFile(const Path& path, UserContext* context);
    ~RestFile() override;
    RestFile(const RestFile&) = delete;
    RestFile& operator=(const RestFile&) = delete;

    // --- Names and places ---
    int32_t remove() override;
    int32_t rename(const std::wstring& newName) override;
    int32_t copy(const Path& destFolder, bool autoRename) override;
    int32_t move(const Path& destFolder, bool autoRename) override;
    // lastError tells a missing file (-9009) from a failed request; it is 0 on success.
    bool isExist() override;

    // --- Content ---
    // length bytes from offset into buffer; the byte count only when the whole range arrived.
    // A range that ends short is a failure (-2018), never a partly filled buffer passed off as
    // whole; a reply that ignores the range is -2033.
    int32_t read(const int64_t& offset, uint32_t length, uint8_t* buffer) override;
    // The range [offset, offset + length) through the write function (callbackData is its sink's
    // data); abort is polled with task as its data and stops the transfer by a non-zero answer.
    int32_t download(ReplyWriteFunction write, void* callbackData, int64_t offset, int64_t length,
                     TransferProgressFunction abort, CQorvTask* task);

    // --- Properties ---
    int32_t getProperty(FILE_DIR_INFO& out, const int32_t& mask) override;
    // As getProperty, with the content's own creation and modification times in out.
    int32_t getContentProperty(FILE_DIR_INFO& out, const int32_t& mask);
    // Every version of the file, in the server's order; out is left unchanged by a failure.
    virtual int32_t listFileVersion(std::vector<FileVersionInfo>& out);
    int32_t getFilePermissions(const Path& node, const int64_t& userId, File_Permissions& out);

    // --- Upload steps ---
    // 0 with uploadUrl and id set, or 0 with lastError -1005 when the server already holds the
    // content (the cache then holds the server's record).
    int32_t preUpload();
    int32_t totalUpload(BodyReadFunction read, void* callbackData, int64_t size, TransferProgressFunction abort,
                        CQorvTask* task, std::wstring* sentTo = nullptr);
    // Part numbers on the wire start at 1: partIndex 0 is sent as part 1.
    // sentTo, when given, receives the address the part went to, for refreshUploadURL(expired).
    int32_t uploadPart(BodyReadFunction read, void* callbackData, int32_t partIndex, int64_t size,
                       TransferProgressFunction abort, CQorvTask* task, std::wstring* sentTo = nullptr);
    // The parts the server holds; an expired address is renewed once and the call repeated.
    int32_t getUploadParts(std::vector<PartInfo>& out);
    int32_t completeUploadPart(const std::list<int32_t>& partIds);
    // Renews the upload address; serialised, so two part threads that meet an expired address
    // renew one after the other.
    int32_t refreshUploadURL();
    // The same, but only while the address is still expired: when another thread has renewed it
    // since, 0 without a request, so racing threads do not renew away each other's fresh address.
    int32_t refreshUploadURL(const std::wstring& expired);
    void setUploadUrl(std::wstring url);
    std::wstring getUploadUrl();

    // --- Online editing (forwarded to the server with a client of the context) ---
    int32_t getOnLineEditUri(int32_t mode, int64_t ownerId, int64_t nodeId, std::wstring& out);
    // a and b change places on the way to the REST client, as its form takes them.
    int32_t getOnLineEditUrl(int32_t kind, int64_t currentUser, std::string& fileName, int64_t ownerBy, int64_t a,
                             int64_t b, std::string& userName, std::string& refreshToken, std::wstring& reply,
                             std::wstring& message);
    int32_t getOnlineEditEnable(std::wstring& previewTypes, std::wstring& editTypes, int64_t& sizeMax,
                                bool& canEdit);

    // Creation and last-write times of the local content, sent with the pre-upload (-1: none).
    int64_t contentCreatedAt;
    int64_t contentModifiedAt;

private:
    // Fills the cache from a server record.
    void setInfoFromFileItem(const FileItem& item);
    // Stores a failing code in lastError (under the lock: part threads fail at the same time).
    int32_t fail(int32_t code);

    UserContext* context;
    std::wstring uploadUrl;
    // Guards uploadUrl and the failures of the upload steps, which several part threads run.
    std::mutex urlMutex;
};
