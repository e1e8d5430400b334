#pragma once
// Readers of upload and download replies.
#include <string>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/UploadInfo.h"

class CLOUDWIRE_API JsonParserTransfer {
public:
    static int parseUploadInfo(DATA_BUFFER_STRU& reply, UploadInfo& info);
    // Replaces the three lists of response with what the reply holds.
    static int parseBatchPreUploadInfo(DATA_BUFFER_STRU& reply, BatchPreUploadResponse& response);
    // The address is left alone when the reply has no "uploadUrl" string.
    static void parseUploadUrl(const DATA_BUFFER_STRU& reply, std::string& uploadUrl);
    // Appends the parts already stored.
    static int parsePartInfo(DATA_BUFFER_STRU& reply, std::vector<PartInfo>& parts);
    // The address is left alone when the reply has no "downloadUrl" string.
    static int parseDownloadInfo(const DATA_BUFFER_STRU& reply, std::string& downloadUrl);
};
