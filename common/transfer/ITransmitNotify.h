#pragma once
// The listener through which a transmitter reports its progress, the result of a batch
// pre-upload and its end. Every callback has a default body, so a listener overrides only what it
// needs: the transfer events of the engine, the mail add-in's listener and the backup engine's own.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/UploadInfo.h"
#include "common/CommonExport.h"

class ITransmit;
struct st_AsyncTransDetailNode;

class COMMON_API ITransmitNotify {
public:
    ITransmitNotify();
    ITransmitNotify(const ITransmitNotify& other);
    ITransmitNotify& operator=(const ITransmitNotify& other);
    virtual ~ITransmitNotify();

    // The transmitter has finished (its status is then 3) or reports otherwise (any other status,
    // which is no end of the transfer). local and remote describe the item on either side; a
    // non-zero answer becomes the task's error. The default answers 0.
    virtual int notify(ITransmit* transmit, const FILE_DIR_INFO& local, const FILE_DIR_INFO& remote);
    // The server's answer to a batch pre-upload started for the virtual parent item: the upload
    // addresses of the members it wants, the members it already holds and the failed ones. The
    // default answers 0.
    virtual int batchPreuploadNotify(const std::shared_ptr<st_AsyncTransDetailNode>& item,
                                     const std::list<UploadUrl>& uploadUrls, const std::vector<FileItem>& uploaded,
                                     const std::list<FailedInfo>& failed);
    // Progress counters: bytes done of the file, bytes transferred since the last report, and
    // the change of the file's size. The default ignores them.
    virtual void notifyProgress(ITransmit* transmit, int64_t done, int64_t transferredDelta, int64_t sizeDelta);
};
