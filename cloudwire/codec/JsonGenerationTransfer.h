#pragma once
// Request bodies of uploads: pre-upload of one file or a batch, upload address refresh, part commit.
#include <list>
#include <string>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/UploadInfo.h"

class CLOUDWIRE_API JsonGenerationTransfer {
public:
    // The digest member follows the file's fingerprint algorithm; content times go out as Unix
    // milliseconds (an unset time as 0).
    static int genUploadReq(const FileItem& file, const std::string& encryptKey, DATA_BUFFER_STRU& body);
    static int genBatchPreUploadReq(const BatchPreUploadRequest& request, DATA_BUFFER_STRU& body);
    static int genUploadUrl(const std::string& uploadUrl, DATA_BUFFER_STRU& body);
    static int genPartList(const std::list<int>& partIds, DATA_BUFFER_STRU& body);
};
