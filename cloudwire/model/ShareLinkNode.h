#pragma once
// The records of share links, of the nodes that carry them, of link approval flows and of link
// mails. Texts are UTF-8 as the server sends them unless a field says otherwise; times called
// FILETIME are 100 ns intervals since 1601-01-01 UTC.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cloudwire/CloudwireExport.h"

// One share link.
class CLOUDWIRE_API ShareLinkNode {
public:
    ShareLinkNode();
    virtual ~ShareLinkNode();
    ShareLinkNode(const ShareLinkNode&) = default;
    ShareLinkNode& operator=(const ShareLinkNode&) = default;

    void setUrl(std::string value) { url = std::move(value); }
    void setPlainAccessCode(std::string value) { plainAccessCode = std::move(value); }
    void setCreator(std::string value) { creator = std::move(value); }
    void setRole(std::string value) { role = std::move(value); }
    void setApprovalNo(std::string value) { approvalNo = std::move(value); }

    std::vector<std::string> identities;  // identities the link is bound to, in server order
    std::string id;
    int64_t nodeId;
    int64_t ownedBy;
    std::string url;
    std::string plainAccessCode;
    std::string accessCodeMode;
    int64_t effectiveAt;  // FILETIME; the writers take -1 as "not set"
    int64_t expireAt;     // FILETIME; the writers take -1 as "not set"
    int64_t createdAt;    // FILETIME
    int64_t modifiedAt;   // FILETIME
    int64_t createdBy;
    int64_t modifiedBy;
    std::string creator;
    std::string role;
    int64_t downLoadTimes;
    int64_t downLoadRealTimes;
    std::string approvalNo;  // written as "flowNo", read from "approval_no"
    int64_t approvalStatus;
};

// The request with which callers create or change a link.
class CLOUDWIRE_API ShareLinkNodeEx {
public:
    ShareLinkNodeEx();
    virtual ~ShareLinkNodeEx();
    ShareLinkNodeEx(const ShareLinkNodeEx&) = default;
    ShareLinkNodeEx& operator=(const ShareLinkNodeEx&) = default;

    std::vector<std::string> identities;
    std::string plainAccessCode;
    int64_t effectiveAt;  // FILETIME
    int64_t expireAt;     // FILETIME
    std::string role;
    std::string accessCodeMode;
    int64_t downLoadTimes;
    int64_t downLoadRealTimes;
    std::string approvalNo;
};

// A new link with the request's access code, times, role, mode, download counts, approval number
// and identities; every other field keeps its default.
CLOUDWIRE_API ShareLinkNode toShareLinkNode(const ShareLinkNodeEx& request);

// A node that the user has distributed or that has links.
struct MyShareNode {
    MyShareNode() : nodeId(-1), parent(-1), size(0), linkCount(0), type(-1), fictitiousTag(0) {}

    int64_t nodeId;
    int64_t parent;
    int64_t size;
    int64_t linkCount;
    int32_t type;  // 0 folder, 1 file
    std::string name;
    std::string pathStr;
    std::string extraType;  // "batch" for a virtual batch entry
    int32_t fictitiousTag;  // non-zero for a virtual batch entry
};

// One entry of a link approval flow.
struct ApplyList {
    ApplyList() : isStartInMobile(-1), isBatchStart(-1), publish(0), idx(0) {}

    std::string no;
    int64_t isStartInMobile;
    int64_t isBatchStart;
    int64_t publish;
    int64_t idx;
    std::string name;  // in the ANSI code page
    std::string designerNo;
    std::string designerName;
    std::string flowMark;
};

// The parameters of a link or share mail.
struct EmailParams {
    EmailParams() : type(0), ownerId(-1), nodeId(-1), start(0), end(0) {}

    std::string message;
    std::string nodeName;
    std::string sender;
    int32_t type;  // the "type" parameter of a "share" mail
    int64_t ownerId;
    int64_t nodeId;
    std::string plainAccessCode;
    int64_t start;  // sent unchanged
    int64_t end;    // sent unchanged
    std::string linkUrl;
};

// A request to let the server send a mail about a link ("link") or a share ("share").
struct EmailNode {
    std::string type;
    std::string email;  // the one recipient address
    EmailParams params;
};
