#pragma once
// Request bodies of share links and link mails.
#include <cstdint>
#include <string>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareLinkNode.h"

class CLOUDWIRE_API JsonGenerationShareLinks {
public:
    // The short link body; a time of -1 is left out.
    static int genShareLinkNode(const ShareLinkNode& link, DATA_BUFFER_STRU& out);
    // The full link body; a time of -1 goes out as 0.
    static int genShareLinkNodeV2(const ShareLinkNode& link, DATA_BUFFER_STRU& out);
    static int genCreateShareLink(const std::string& access, const ShareLinkNodeEx& request,
                                  DATA_BUFFER_STRU& out);
    // "emails": every address followed by ";".
    static int genSendShareLinkByEmailParam(const std::string& linkUrl, std::vector<std::string>& emails,
                                            DATA_BUFFER_STRU& out);
    static int genEmailNode(const EmailNode& mail, DATA_BUFFER_STRU& out);
    static int genListFilesHadShareLink(int64_t ownerId, const PageParam& page, DATA_BUFFER_STRU& out);
};
