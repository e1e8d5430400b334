/*
 * Turns the sharing, link, mail, directory and node requests of one user context into calls on a
 * REST client that PlainClient lends for the length of a scope. A typical method refuses an
 * unusable id or keyword, makes one client call, logs a nonzero code and hands that code back. The
 * share operations do more for each invitee: they settle an account id, share the node, send a
 * mail and then store the mail's text, in that order, because each step needs the one before.
 * Methods that return a link also build its address from the configured server. The context
 * pointer is the only state kept between calls.
 */
#include "common/resources/ShareResMgr.h"

#include <memory>
#include <new>

#include "cloudwire/client/RestClient.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/ResourceCall.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/text/Text.h"

using loglevel::kError;
using loglevel::kTrace;
using resources::ownCloudUserId;
using resources::PlainClient;

// The interface holds no data: its special members only exist to be exported.
ShareResMgr::ShareResMgr() = default;
ShareResMgr::ShareResMgr(const ShareResMgr&) = default;
ShareResMgr& ShareResMgr::operator=(const ShareResMgr&) = default;
ShareResMgr::~ShareResMgr() = default;

namespace {

const char kModule[] = "ShareResMgr";
// Log name used by both setShareV2 and mailGroupMembers, so the lines of one share operation
// appear under a single function name.
const char kShareV2Function[] = "ShareResMgrImpl::setShareV2Wrapprt";
// Marks an id that is not set. Zero is a different case: in the share operations it means an
// invitee who has no account id yet and gets one created.
const int64_t kNoId = -1;
// Upper bound on hits when mailGroupMembers looks up a member by login name. Only the first hit is
// used.
const int32_t kMailDirectoryLimit = 100;

// Frees the items a listing allocated, however the operation ends.
struct FileItemsGuard {
    // A reference to the caller's list, so the list must outlive the guard: declare it first, and
    // the guard is destroyed before it.
    std::list<FileItem*>& items;
    ~FileItemsGuard() {
        // Deleting a null entry does nothing, so a list holding nulls needs no special care here.
        for (FileItem* item : items) delete item;
        // Emptied so that no dangling pointers stay in the list, which still exists after the
        // guard is gone.
        items.clear();
    }
};

// A search hit as the file pages show it; fields the search does not fill keep their defaults.
FILE_DIR_INFO searchHitOf(const FileItem& item) {
    // Copies field by field because the two types differ: the name, object id and extra type go
    // from UTF-8 to wide strings, and four booleans fold into one flag word.
    FILE_DIR_INFO out;
    out.id = item.id;
    out.parent = item.parent;
    out.ownedBy = item.ownedBy;
    out.name = utf8ToWString(item.name);
    out.type = item.type;
    out.size = item.size;
    out.modifiedAt = item.modifiedAt;
    out.createdAt = item.createdAt;
    out.versions = item.versions;
    out.objectId = utf8ToWString(item.objectId);
    out.fingerprint = item.fingerprint;
    out.extraType = utf8ToWString(item.extraType);
    out.permission = item.permission;
    // Starts from zero so that only the four tests below decide the bits. An encrypted item that
    // is also synced ends with FLAG_ENCRYPT | FLAG_SYNC and nothing else.
    out.flags = 0;
    if (item.isEncrypt) out.flags |= FILE_DIR_INFO::FLAG_ENCRYPT;
    if (item.isSharelink) out.flags |= FILE_DIR_INFO::FLAG_SHARELINK;
    if (item.isShare) out.flags |= FILE_DIR_INFO::FLAG_SHARE;
    if (item.isSync) out.flags |= FILE_DIR_INFO::FLAG_SYNC;
    return out;
}

}  // namespace

// The one implementation behind ShareResMgr::create. It keeps no results or clients between calls,
// and output goes into the arguments the caller passes. Overloads with the same name can differ in
// more than their parameters, as the three getShareLink forms do, so check which one a call
// resolves to.
class ShareResMgrImpl : public ShareResMgr {
public:
    explicit ShareResMgrImpl(UserContext* owner) : context(owner) {}

    int32_t listReceiveShareRes(const std::string& keyword, std::vector<ShareNode>& shares, const PageParam& page,
                                int64_t& total) override;
    int32_t setShare(int64_t nodeId, std::vector<ShareNodeEx>& invitees, int32_t nodeType, std::wstring nodeName,
                     const std::string& message) override;
    int32_t setShare(int64_t nodeId, std::vector<ShareNodeEx>& invitees, const std::string& nodePath,
                     const std::string& message) override;
    int32_t listShareMember(int64_t nodeId, std::vector<ShareNode>& members) override;
    int32_t delShareMember(int64_t nodeId, const ShareNodeEx& member) override;
    int32_t deleteSharedUser(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds,
                             std::string type) override;
    int32_t cancelShare(int64_t nodeId) override;
    int32_t exitShare(int64_t ownerId, int64_t nodeId, const std::string& type, int64_t sharedUserId) override;
    int32_t exitGroup(int64_t groupId, int64_t memberId) override;
    int32_t listDomainUsers(const std::string& keyword, std::vector<SystemUserInfo>& users,
                            int32_t limit) override;
    int32_t listDomainUsers(const std::string& keyword, std::vector<ShareUserInfo>& users, int32_t limit) override;
    int32_t getShareLink(int64_t nodeId, const std::string& linkCode, ShareLinkNode& link) override;
    int32_t getShareLink(int64_t nodeId, ShareLinkNode& link) override;
    int32_t addShareLink(int64_t nodeId, const std::string& accessCodeMode, ShareLinkNode& link) override;
    int32_t batchAddShareLink(const std::wstring& nodeIds, int64_t ownerId, const std::string& accessCodeMode,
                              ShareLinkNode& link) override;
    int32_t listShareLinkByFile(int64_t nodeId, int64_t count, std::vector<ShareLinkNode>& links) override;
    bool getShareLink(int64_t nodeId) override;
    bool listShareLinkByFile(int64_t nodeId) override;
    int32_t modifyShareLink(int64_t nodeId, const std::string& linkCode, const ShareLinkNodeEx& changes,
                            ShareLinkNode& link) override;
    int32_t modifyShareLink(int64_t nodeId, const ShareLinkNodeEx& changes, ShareLinkNode& link) override;
    int32_t delShareLink(int64_t nodeId, const std::string& linkCode, const std::string& type) override;
    int32_t delShareLink(int64_t nodeId) override;
    int32_t batchDelShareLink(int64_t nodeId, int64_t ownerId, const std::string& linkCode,
                              std::string type) override;
    int32_t getServerConfig(ServerSysConfig& config) override;
    int32_t sendEmail(const EmailNode& mail) override;
    int32_t getLinkapply(int64_t firstId, std::vector<ApplyList>& flows, int64_t secondId) override;
    int32_t listMyShareRes(const std::string& keyword, std::list<MyShareNode>& nodes, const PageParam& page,
                           int64_t& total) override;
    int32_t listMyLinkRes(const std::string& keyword, std::list<MyShareNode>& nodes, const PageParam& page,
                          int64_t& total) override;
    int32_t setShareV2(int64_t nodeId, std::vector<ShareNodeEx>& invitees, int32_t nodeType,
                       std::wstring nodeName, const std::string& message, int32_t& result) override;
    int32_t setSync(const Path& node, bool sync) override;
    int32_t search(const std::string& keyword, std::list<FILE_DIR_INFO>& results, const PageParam& page,
                   int64_t& total, bool withPath, std::map<int64_t, std::wstring>& paths) override;
    int32_t getFilePath(const int64_t& nodeId, std::wstring& path) override;
    int32_t getFilePathNodes(const int64_t& nodeId, std::list<FilePathNode>& nodes) override;
    int32_t checkFileExist(const int64_t& nodeId) override;
    int32_t getMailInfo(int64_t nodeId, std::string source, EmailInfoNode& info) override;
    int32_t setMailInfo(int64_t nodeId, EmailInfoNode& info) override;
    int32_t listGroups(const std::string& keyword, const std::string& type, const PageParam& page,
                       int64_t& total, std::vector<GroupNode>& groups) override;
    int32_t getGroupListUser(const int64_t& id, const PageParam& page, const std::string& keyword,
                             const std::string& type, const std::string& listRole, int64_t& total,
                             std::vector<UserGroupNodeInfo>& memberships) override;

private:
    // The address users open for the link: the configured server address up to "/api", "/p/" and
    // the link's code.
    void writeLinkAddress(ShareLinkNode& link);
    // Shares with each invitee in order and mails those with an address (both forms of setShare).
    int32_t shareWithEach(int64_t nodeId, std::vector<ShareNodeEx>& invitees, int32_t nodeType,
                          const std::wstring& nodeName, const std::string& message, bool storeMailText);
    // The share mail of the node to one address.
    EmailNode shareMail(const std::string& mailTo, const std::string& message, const std::wstring& nodeName,
                        int32_t nodeType, int64_t nodeId);
    // Stores the message of a sent share mail as the node's mail text; the result is not used.
    void storeMailText(int64_t nodeId, const std::string& message);
    // Mails every member of the group a directory search finds an address for; false when the
    // group's members could not be read.
    bool mailGroupMembers(const ShareNodeEx& group, const std::string& message, const std::wstring& nodeName,
                          int32_t nodeType, int64_t nodeId);

    // Not owned: nothing here deletes it, and it must outlive the manager. It is consulted anew in
    // each operation, for the user id as well as the server address, so neither is cached here.
    UserContext* context;
};

// The nothrow form gives null instead of an exception when memory for the object runs out, so the
// result needs a check before use.
ShareResMgr* ShareResMgr::create(UserContext* context) { return new (std::nothrow) ShareResMgrImpl(context); }

void ShareResMgrImpl::writeLinkAddress(ShareLinkNode& link) {
    // Stays empty when the context has no configure manager or that has no record. The address
    // then has no server part: code "abc" gives "/p/abc".
    std::string server;
    if (ConfigureMgr* configure = context->getConfigureMgr()) {
        if (Configure* record = configure->getConfigure()) server = wstringToUtf8(record->StorageServerURL);
    }
    // Cuts at the first "/api" and drops everything after it. A configured "server/api/v2" with
    // code "abc" becomes "server/p/abc"; without "/api" the configured text is kept whole.
    const std::string::size_type api = server.find("/api");
    if (api != std::string::npos) server.erase(api);
    // Replaces whatever url the reply carried. It reads link.id, so it has to run after the client
    // call that fills the link.
    link.url = server + "/p/" + link.id;
}

// ---- shares ----

int32_t ShareResMgrImpl::listReceiveShareRes(const std::string& keyword, std::vector<ShareNode>& shares,
                                             const PageParam& page, int64_t& total) {
    PlainClient client(context);
    // The keyword is passed on even when empty, unlike in the directory and group searches, which
    // refuse an empty one.
    const int32_t result = client->listReceiveShareRes(keyword, page, total, shares);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::listReceiveShareRes", __LINE__, kModule, loglevel::kError,
                             result, "listReceiveShareRes of %s failed.", keyword.c_str());
    }
    return result;
}

// Only builds the mail; sending is up to the caller. An empty mailTo gives a mail with an empty
// address, and the share operations test for exactly that before they send.
EmailNode ShareResMgrImpl::shareMail(const std::string& mailTo, const std::string& message,
                                     const std::wstring& nodeName, int32_t nodeType, int64_t nodeId) {
    EmailNode mail;
    mail.type = "share";
    mail.email = mailTo;
    mail.params.message = message;
    UserInfoMgr* account = context->getUserInfoMgr();
    // Without an account manager the mail still goes out, with an empty sender name.
    mail.params.sender = account != nullptr ? wstringToUtf8(account->getDisplayName()) : std::string();
    mail.params.nodeName = wstringToUtf8(nodeName);
    mail.params.type = nodeType;
    // The owner named in the mail is the context's own user, the same id the share calls pass as
    // owner of the node.
    mail.params.ownerId = ownCloudUserId(context);
    mail.params.nodeId = nodeId;
    return mail;
}

// Called only after a mail was sent successfully, so the stored text matches something that went
// out. With several invitees it runs once per sent mail, with the same node and message.
void ShareResMgrImpl::storeMailText(int64_t nodeId, const std::string& message) {
    EmailInfoNode text;
    text.sender = ownCloudUserId(context);
    text.source = "share";
    text.message = message;
    text.nodeId = nodeId;
    // setMailInfo logs its own failure, so dropping the code here loses no trace of it, and the
    // share is not reported as failed for it.
    setMailInfo(nodeId, text);
}

int32_t ShareResMgrImpl::shareWithEach(int64_t nodeId, std::vector<ShareNodeEx>& invitees, int32_t nodeType,
                                       const std::wstring& nodeName, const std::string& message,
                                       bool storeText) {
    // Works through the invitees one at a time and stops at the first failed account or share,
    // undoing nothing. If the second of three fails, the first stays shared and may have been
    // mailed, and the third is not touched.
    for (ShareNodeEx& invitee : invitees) {
        // Checked inside the loop, not up front, so an unset id late in the list is found only
        // after the earlier invitees have been shared.
        if (invitee.sharedUserId == kNoId) {
            CLogAssist::WriteLog("ShareResMgrImpl::setShare", __LINE__, kModule, loglevel::kError,
                                 resultcode::kFailed, "invalid sharedUserId.");
            return resultcode::kFailed;
        }
        // Zero means the invitee is known by login name only. An account has to be created first,
        // because the share call below needs its id.
        if (invitee.sharedUserId == 0) {
            int64_t newId = 0;
            PlainClient client(context);
            const int32_t created = client->createLdapUser(invitee.loginName, newId);
            if (created != 0) {
                CLogAssist::WriteLog("ShareResMgrImpl::setShare", __LINE__, kModule, loglevel::kError,
                                     created, "createLdapUser loginName:%s error.",
                                     invitee.loginName.c_str());
                return created;
            }
            // Written into the caller's vector through the reference. The caller sees the new id,
            // and a repeated call with the same vector does not create the account again.
            invitee.sharedUserId = newId;
        }
        {
            // The block returns this client before the mail part borrows its own, so the loop
            // holds one client at a time.
            PlainClient client(context);
            const int32_t shared = client->setShareRes(ownCloudUserId(context), nodeId, invitee);
            // Ends the whole operation before any mail, so nobody is told of a share that was not
            // made. The code goes back without a log line from this method.
            if (shared != 0) return shared;
        }
        const EmailNode mail = shareMail(invitee.email, message, nodeName, nodeType, nodeId);
        // A missing address costs the invitee only the mail. The share already made stands, and
        // the loop goes on with the next one.
        if (mail.email.empty()) {
            CLogAssist::WriteLog("ShareResMgrImpl::setShare", __LINE__, kModule, loglevel::kError,
                                 resultcode::kFailed, "mailto is empty.");
            continue;
        }
        int32_t sent = 0;
        {
            // Scoped so that the client is given back before storeMailText, which borrows another
            // through setMailInfo.
            PlainClient client(context);
            sent = client->sendEmail(mail);
        }
        // A failed mail neither stops the loop nor changes the result, which speaks for the shares
        // alone. The text is stored only for the form of setShare that asks for it.
        if (sent == 0 && storeText) storeMailText(nodeId, message);
    }
    return resultcode::kOk;
}

int32_t ShareResMgrImpl::setShare(int64_t nodeId, std::vector<ShareNodeEx>& invitees, int32_t nodeType,
                                  std::wstring nodeName, const std::string& message) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    // The final true makes this form store the message as the node's mail text after each mail
    // sent; the form that takes a path passes false.
    return shareWithEach(nodeId, invitees, nodeType, nodeName, message, true);
}

// Derives the name and type that the other form is given, then runs the same loop without storing
// the mail text.
int32_t ShareResMgrImpl::setShare(int64_t nodeId, std::vector<ShareNodeEx>& invitees, const std::string& nodePath,
                                  const std::string& message) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    const std::wstring path = utf8ToWString(nodePath);
    // Only a backslash counts as a separator. For "docs\plan.txt" it is found at 4 and the name is
    // "plan.txt"; a path without one, or ending in one, gives an empty name. The name is used in
    // the mail only, not in the share call.
    const std::wstring::size_type slash = path.rfind(L'\\');
    const std::wstring nodeName = slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
    // Whatever isDirectory does not confirm is described as a file in the mail.
    const int32_t nodeType = isDirectory(path) ? FILE_TYPE_DIR : FILE_TYPE_FILE;
    return shareWithEach(nodeId, invitees, nodeType, nodeName, message, false);
}

// Works in two passes: first it collects the memberships of all pages, then it looks up and mails
// each member. A listing failure on any page returns before the first mail, so the group is never
// mailed in part because of it.
bool ShareResMgrImpl::mailGroupMembers(const ShareNodeEx& group, const std::string& message,
                                       const std::wstring& nodeName, int32_t nodeType, int64_t nodeId) {
    // Every page of the group's members: a group of more than one page is mailed whole.
    std::vector<UserGroupNodeInfo> memberships;
    // Starts with the default offset and limit of PageParam; the loop below moves only the offset.
    PageParam page;
    int64_t total = 0;
    for (;;) {
        int32_t listed = 0;
        {
            PlainClient client(context);
            // The group's id is carried in sharedUserId. The total comes back through this call
            // and decides whether another page is read; if it stays 0, the loop ends after one
            // page.
            listed = client->getGroupListMemberInfo(group.sharedUserId, std::string(), "all", page, total,
                                                    memberships);
        }
        if (listed != 0) {
            CLogAssist::WriteLog(kShareV2Function, __LINE__, kModule, loglevel::kError, listed,
                                 "getGroupListMemberInfo of %" ZPRId64 " failed.", group.sharedUserId);
            return false;
        }
        page.offset += page.limit;
        // With a limit of 100 and a total of 250, pages are read at offsets 0, 100 and 200, and
        // 300 ends the loop. The test for a limit of zero or less prevents an endless loop, since
        // the offset would then not advance.
        if (page.limit <= 0 || page.offset >= total) break;
    }
    for (const UserGroupNodeInfo& membership : memberships) {
        std::vector<ShareUserInfo> found;
        // The address comes from a directory search by login name. A member without a login name
        // is refused by listDomainUsers, and one with a failed or empty search is passed over too;
        // the others still get their mail.
        if (listDomainUsers(membership.member.loginName, found, kMailDirectoryLimit) != 0 || found.empty()) continue;
        // Takes the first hit without comparing its login name with the member's, so the order of
        // the search results decides which address is used.
        const EmailNode mail = shareMail(found.front().email, message, nodeName, nodeType, nodeId);
        if (mail.email.empty()) {
            CLogAssist::WriteLog(kShareV2Function, __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                                 "mailto is empty.");
            continue;
        }
        int32_t sent = 0;
        {
            PlainClient client(context);
            sent = client->sendEmail(mail);
        }
        // A member whose mail fails is simply left behind. The return value does not show it,
        // since it reports only whether the members could be listed.
        if (sent == 0) storeMailText(nodeId, message);
    }
    return true;
}

// Shares through the V2 call and, unlike setShare, tells users from groups when it mails. The code
// is given twice, in result and as return value, and both agree on every path. As in setShare, the
// first failed account or share ends the loop and earlier shares remain.
int32_t ShareResMgrImpl::setShareV2(int64_t nodeId, std::vector<ShareNodeEx>& invitees, int32_t nodeType,
                                    std::wstring nodeName, const std::string& message, int32_t& result) {
    // Set before the check so that result holds a definite value even when the node id is refused.
    result = resultcode::kInvalidArgument;
    if (nodeId == kNoId) return result;
    result = resultcode::kOk;
    for (ShareNodeEx& invitee : invitees) {
        if (invitee.sharedUserId == kNoId) {
            CLogAssist::WriteLog(kShareV2Function, __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                                 "invalid sharedUserId.");
            // The caller gets a literal -1 here, while the log line carries kFailed.
            result = -1;
            return result;
        }
        // As in shareWithEach, id 0 leads to a new account by login name, and its id is written
        // back into the caller's vector.
        if (invitee.sharedUserId == 0) {
            int64_t newId = 0;
            PlainClient client(context);
            const int32_t created = client->createLdapUser(invitee.loginName, newId);
            if (created != 0) {
                CLogAssist::WriteLog(kShareV2Function, __LINE__, kModule, loglevel::kError, created,
                                     "createLdapUser loginName:%s error.", invitee.loginName.c_str());
                result = created;
                return result;
            }
            invitee.sharedUserId = newId;
        }
        // The share's client stays borrowed until the invitee's mails are out.
        PlainClient shareClient(context);
        // Must succeed before any mail goes out. A failure here skips this invitee's mail as well
        // as all later invitees.
        const int32_t shared = shareClient->setShareResV2(ownCloudUserId(context), nodeId, invitee);
        if (shared != 0) {
            result = shared;
            return result;
        }
        // A user is mailed at the address in the invitee entry. Every other type takes the group
        // path below, where sharedUserId is read as a group id and the entry's own address is not
        // used.
        if (invitee.type == "user") {
            const EmailNode mail = shareMail(invitee.email, message, nodeName, nodeType, nodeId);
            if (mail.email.empty()) {
                CLogAssist::WriteLog(kShareV2Function, __LINE__, kModule, loglevel::kError,
                                     resultcode::kFailed, "mailto is empty.");
            } else if (sendEmail(mail) == 0) {
                // Reached only when sendEmail returned 0. That method logs a failed mail itself,
                // and result is left alone.
                storeMailText(nodeId, message);
            }
            continue;
        }
        // A group whose members cannot be read gets no mails; the invitees after it are still
        // shared and mailed, since the result follows the shares.
        mailGroupMembers(invitee, message, nodeName, nodeType, nodeId);
    }
    // Still kOk at this point, since each failure that counts has already returned from inside the
    // loop.
    return result;
}

// Gathers the members page by page into the caller's vector. When a later page fails, the error is
// returned and the vector is not cleared, so its content is complete only when the result is kOk.
int32_t ShareResMgrImpl::listShareMember(int64_t nodeId, std::vector<ShareNode>& members) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    int64_t offset = 0;
    for (;;) {
        int32_t result = 0;
        {
            PlainClient client(context);
            // A separate copy of the start position, because offset is handed to the same call and
            // is read afterwards as the position of the next page.
            const int64_t from = offset;
            result = client->listShareRes(ownCloudUserId(context), nodeId, members, offset, from, 100);
        }
        if (result != 0) {
            CLogAssist::WriteLog("ShareResMgrImpl::listShareMember", __LINE__, kModule, loglevel::kError,
                                 result, "listShareRes of %" ZPRId64 " failed.", nodeId);
            return result;
        }
        // Offset 0 after a call means there is no further page. Any other value sends the loop
        // round again from that position, so the call must sooner or later report 0.
        if (offset == 0) return resultcode::kOk;
    }
}

// Removes one member from a node of the context's own user. To leave a share that someone else
// owns there is exitShare, which takes the owner's id.
int32_t ShareResMgrImpl::delShareMember(int64_t nodeId, const ShareNodeEx& member) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->delShareResOwner(ownCloudUserId(context), nodeId, member);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::delShareMember", __LINE__, kModule, loglevel::kError, result,
                             "delShareResOwner of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

int32_t ShareResMgrImpl::deleteSharedUser(int64_t ownerId, int64_t nodeId, std::vector<int64_t> userIds,
                                          std::string type) {
    // The owner is the id checked here, since it comes from the caller and not from the context.
    // The node id and the user list go to the server as given.
    if (ownerId == kNoId) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->deleteSharedUser(ownerId, nodeId, userIds, type);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::deleteSharedUser", __LINE__, kModule, loglevel::kError, result,
                             "deleteSharedUser of %" ZPRId64 " failed.", ownerId);
    }
    return result;
}

// Ends the whole share with the same client call that delShareMember uses for one member; only the
// member entry differs.
int32_t ShareResMgrImpl::cancelShare(int64_t nodeId) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    ShareNodeEx everyone;
    // An unset id in place of a real member makes the request apply to everyone. The other fields
    // keep their defaults.
    everyone.sharedUserId = kNoId;
    PlainClient client(context);
    const int32_t result = client->delShareResOwner(ownCloudUserId(context), nodeId, everyone);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::cancelShare", __LINE__, kModule, loglevel::kError, result,
                             "delShareResOwner of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

// Leaves a share owned by another user, which is why ownerId is passed on where delShareMember
// uses the context's own id.
int32_t ShareResMgrImpl::exitShare(int64_t ownerId, int64_t nodeId, const std::string& type,
                                   int64_t sharedUserId) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    ShareNodeEx member;
    member.type = type;
    // For type "user" the id is the context's own and the sharedUserId argument is ignored. For
    // any other type, such as a group, the caller has to supply the id of the member entry.
    member.sharedUserId = type == "user" ? ownCloudUserId(context) : sharedUserId;
    PlainClient client(context);
    const int32_t result = client->delShareResOwner(ownerId, nodeId, member);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::exitShare", __LINE__, kModule, loglevel::kError, result,
                             "exitShare of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

// Neither id is checked here, so an unset id reaches the server and comes back as whatever code it
// answers.
int32_t ShareResMgrImpl::exitGroup(int64_t groupId, int64_t memberId) {
    PlainClient client(context);
    const int32_t result = client->exitGroup(groupId, memberId);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::exitGroup", __LINE__, kModule, loglevel::kError, result,
                             "exitGroup of %" ZPRId64 " failed.", groupId);
    }
    return result;
}

// ---- directory ----

int32_t ShareResMgrImpl::listDomainUsers(const std::string& keyword, std::vector<SystemUserInfo>& users,
                                         int32_t limit) {
    // An empty keyword is refused without a request, so it cannot be used to list the whole
    // directory.
    if (keyword.empty()) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->listDomainUsers(keyword, users, limit);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::listDomainUsers", __LINE__, kModule, loglevel::kError, result,
                             "listDomainUsers of failed.");
    }
    return result;
}

int32_t ShareResMgrImpl::listDomainUsers(const std::string& keyword, std::vector<ShareUserInfo>& users,
                                         int32_t limit) {
    // The same rule as in the other form. mailGroupMembers depends on it: a member without a login
    // name is turned down here and skipped there.
    if (keyword.empty()) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->listDomainUsers(keyword, users, limit);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::listDomainUsers", __LINE__, kModule, loglevel::kError, result,
                             "listDomainUsers of failed.");
    }
    return result;
}

// ---- share links ----

int32_t ShareResMgrImpl::getShareLink(int64_t nodeId, const std::string& linkCode, ShareLinkNode& link) {
    // This form reads one link by its code and never creates one, unlike the form without a code.
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->getShareLink(nodeId, ownCloudUserId(context), linkCode, link);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::getShareLink", __LINE__, kModule, loglevel::kError, result,
                             "getShareLink of %" ZPRId64 " failed.", nodeId);
        // Returns before the address is built, so link.url is not written here when the request
        // fails.
        return result;
    }
    writeLinkAddress(link);
    // Traces the start and end of the link's validity exactly as the reply gave them.
    CLogAssist::WriteLog("ShareResMgrImpl::getShareLink", __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "getShareLink time %" ZPRId64 "-%" ZPRId64, link.effectiveAt,
                         link.expireAt);
    return result;
}

// Gives the node's link and creates one if there is none, so a call that looks like a read can
// change the server. Use the form that returns bool to ask without creating.
int32_t ShareResMgrImpl::getShareLink(int64_t nodeId, ShareLinkNode& link) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int64_t owner = ownCloudUserId(context);
    int32_t result = client->getShareLink(nodeId, owner, link);
    // Only -1404 leads to a new link; any other failure is kept. From here on result is the code
    // of the creation, so a successful one is returned as success.
    if (result == -1404) result = client->addShareLink(nodeId, owner, link);
    // Runs whatever the result is, so a filled url does not show that the request succeeded.
    // Callers must go by the return code.
    writeLinkAddress(link);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::getShareLink", __LINE__, kModule, loglevel::kError, result,
                             "getShareLink of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

// Creates a link with the given access code mode. As in the form of getShareLink that can create,
// the address is written before the result is looked at, so only the code tells success.
int32_t ShareResMgrImpl::addShareLink(int64_t nodeId, const std::string& accessCodeMode, ShareLinkNode& link) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->addShareLink(nodeId, ownCloudUserId(context), accessCodeMode, link);
    writeLinkAddress(link);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::addShareLink", __LINE__, kModule, loglevel::kError, result,
                             "addShareLink of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

int32_t ShareResMgrImpl::batchAddShareLink(const std::wstring& nodeIds, int64_t ownerId,
                                           const std::string& accessCodeMode, ShareLinkNode& link) {
    // The ids arrive as one text and are not parsed here, so only an empty text is refused. The
    // owner is taken from the caller and is not checked.
    if (nodeIds.empty()) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->batchAddShareLink(nodeIds, ownerId, accessCodeMode, link);
    writeLinkAddress(link);
    if (result != 0) {
        // The ids are converted to a narrow string because the log format prints them with %s.
        CLogAssist::WriteLog("ShareResMgrImpl::batchAddShareLink", __LINE__, kModule, loglevel::kError,
                             result, "batchAddShareLink of %s failed.", wstringToAnsi(nodeIds).c_str());
    }
    return result;
}

// Lists the links of a node of the context's own user. The addresses are not built here, so each
// link's url is as the client left it; the methods that return a single link fill it in.
int32_t ShareResMgrImpl::listShareLinkByFile(int64_t nodeId, int64_t count, std::vector<ShareLinkNode>& links) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->listShareLinkByFile(nodeId, ownCloudUserId(context), count, links);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::listShareLinkByFile", __LINE__, kModule, loglevel::kError,
                             result, "listShareLinkByFile of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

// Answers whether a link can be read, without creating one. Any failure counts as no, so a lost
// connection looks the same as a node without a link, and nothing is logged.
bool ShareResMgrImpl::getShareLink(int64_t nodeId) {
    ShareLinkNode scratch;
    PlainClient client(context);
    return client->getShareLink(nodeId, ownCloudUserId(context), scratch) == 0;
}

bool ShareResMgrImpl::listShareLinkByFile(int64_t nodeId) {
    int64_t total = 0;
    std::vector<ShareLinkNode> scratch;
    PlainClient client(context);
    // The answer rests on total alone, and the call's code is not looked at. Since total starts at
    // 0, a request that fails before setting it gives false.
    client->listShareLinkByFile(nodeId, ownCloudUserId(context), total, scratch);
    return total != 0;
}

// Changes the one link named by its code. The reply fills link, from which the address is then
// rebuilt, so the caller does not have to read the link again.
int32_t ShareResMgrImpl::modifyShareLink(int64_t nodeId, const std::string& linkCode,
                                         const ShareLinkNodeEx& changes, ShareLinkNode& link) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->modifyShareLink(nodeId, ownCloudUserId(context), linkCode, changes, link);
    writeLinkAddress(link);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::modifyShareLink", __LINE__, kModule, loglevel::kError, result,
                             "modifyShareLink of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

// The form without a link code names only the node and its owner, so which link is changed is left
// to the server.
int32_t ShareResMgrImpl::modifyShareLink(int64_t nodeId, const ShareLinkNodeEx& changes, ShareLinkNode& link) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->modifyShareLink(nodeId, ownCloudUserId(context), changes, link);
    writeLinkAddress(link);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::modifyShareLink", __LINE__, kModule, loglevel::kError, result,
                             "modifyShareLink of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

// Deletes by link code and type. The type is passed on unread, so its accepted values are the
// server's to decide.
int32_t ShareResMgrImpl::delShareLink(int64_t nodeId, const std::string& linkCode, const std::string& type) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->delShareLink(nodeId, ownCloudUserId(context), linkCode, type);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::delShareLink", __LINE__, kModule, loglevel::kError, result,
                             "delShareLink of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

// Sends no link code, so the node and the context's own user are all that selects what is deleted.
int32_t ShareResMgrImpl::delShareLink(int64_t nodeId) {
    if (nodeId == kNoId) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->delShareLink(nodeId, ownCloudUserId(context));
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::delShareLink", __LINE__, kModule, loglevel::kError, result,
                             "delShareLink of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

int32_t ShareResMgrImpl::batchDelShareLink(int64_t nodeId, int64_t ownerId, const std::string& linkCode,
                                           std::string type) {
    // As in deleteSharedUser, the owner is the id that is checked. The node id is not, and an
    // unset one is sent on.
    if (ownerId == kNoId) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->batchDelShareLink(nodeId, ownerId, linkCode, type);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::batchDelShareLink", __LINE__, kModule, loglevel::kError,
                             result, "batchDelShareLink of %" ZPRId64 " failed.", nodeId);
    }
    return result;
}

// ---- server options, mails, approval flows, lists ----

int32_t ShareResMgrImpl::getServerConfig(ServerSysConfig& config) {
    PlainClient client(context);
    // OPTION_ALL asks for every option in one request, so the caller need not say which it wants.
    const int32_t result = client->getServerSysConfig(config, OPTION_ALL);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::getServerConfig", __LINE__, kModule, loglevel::kError, result,
                             "GetServerConfig");
    }
    return result;
}

// Sends one mail as it stands. An empty address is not caught here, so callers such as setShareV2
// test for it first. The failure is logged with the address, which is why callers can do without a
// log line of their own.
int32_t ShareResMgrImpl::sendEmail(const EmailNode& mail) {
    PlainClient client(context);
    const int32_t result = client->sendEmail(mail);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::sendEmail", __LINE__, kModule, loglevel::kError, result,
                             "send email to %s failed", mail.email.c_str());
    }
    return result;
}

// Both ids go to the client unchecked and in the given order, with the list between them. Only the
// first appears in the log.
int32_t ShareResMgrImpl::getLinkapply(int64_t firstId, std::vector<ApplyList>& flows, int64_t secondId) {
    PlainClient client(context);
    const int32_t result = client->getLinkapply(firstId, flows, secondId);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::getLinkapply", __LINE__, kModule, loglevel::kError, result,
                             "getLinkapply of %" ZPRId64 " failed.", firstId);
    }
    return result;
}

// Lists what the user has shared with others, the counterpart of listReceiveShareRes. The total
// comes back beside the page so that the caller can work out whether more pages follow.
int32_t ShareResMgrImpl::listMyShareRes(const std::string& keyword, std::list<MyShareNode>& nodes,
                                        const PageParam& page, int64_t& total) {
    PlainClient client(context);
    const int32_t result = client->listDistributeShareRes(keyword, page, total, nodes);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::listMyShareRes", __LINE__, kModule, loglevel::kError, result,
                             "listDistributeShareRes of %s failed.", keyword.c_str());
    }
    return result;
}

int32_t ShareResMgrImpl::listMyLinkRes(const std::string& keyword, std::list<MyShareNode>& nodes,
                                       const PageParam& page, int64_t& total) {
    PlainClient client(context);
    // Selects by owner, here the context's own user, and fills the same node type as
    // listMyShareRes, so both lists can be shown the same way.
    const int32_t result = client->listFilesHadShareLink(ownCloudUserId(context), page, total, nodes);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::listMyLinkRes", __LINE__, kModule, loglevel::kError, result,
                             "listFilesHadShareLink of %s failed.", keyword.c_str());
    }
    return result;
}

// ---- nodes ----

int32_t ShareResMgrImpl::setSync(const Path& node, bool sync) {
    // Only a node whose parent id is 0 is accepted. One with id 12 and parent 0 passes, while one
    // with parent 5 is refused without a request.
    if (node.id == kNoId || node.parentId != 0) return resultcode::kInvalidArgument;
    PlainClient client(context);
    // The owner comes from the node and not from the context, so a node of another owner is
    // addressed under that owner's id.
    const int32_t result = client->setSyncStatus(node.ownerId, node.id, static_cast<FILE_TYPE>(node.type), sync);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::setSync", __LINE__, kModule, loglevel::kError, result,
                             "setSync id:%" ZPRId64 " error.", node.id);
    }
    return result;
}

// The client fills raw item pointers, which are turned into value entries for the caller and then
// freed. The found paths go directly into the caller's map and are not touched here.
int32_t ShareResMgrImpl::search(const std::string& keyword, std::list<FILE_DIR_INFO>& results,
                                const PageParam& page, int64_t& total, bool withPath,
                                std::map<int64_t, std::wstring>& paths) {
    std::list<FileItem*> items;
    // Has to exist before the request: items allocated by a search that fails halfway are then
    // freed on the early return as well.
    FileItemsGuard freeItems{items};
    int32_t result = 0;
    {
        PlainClient client(context);
        // The client is given back at the end of this block, before the hits are converted.
        result = client->search(ownCloudUserId(context), keyword, page, total, items, withPath, paths);
    }
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::search", __LINE__, kModule, loglevel::kError, result,
                             "search of %s failed.", keyword.c_str());
        return result;
    }
    for (const FileItem* item : items) {
        // Appends to results without clearing it, so a caller can collect several pages in one
        // list. Null entries are left out, which can make the list grow by less than the number of
        // items received.
        if (item != nullptr) results.push_back(searchHitOf(*item));
    }
    return resultcode::kOk;
}

// Joins the names from getFilePathNodes into one text. On failure path is left as it was, and the
// error has already been logged there.
int32_t ShareResMgrImpl::getFilePath(const int64_t& nodeId, std::wstring& path) {
    std::list<FilePathNode> nodes;
    const int32_t result = getFilePathNodes(nodeId, nodes);
    if (result != 0) return result;
    // Each name is followed by a slash, the last one included: "docs" and "plan" give
    // "docs/plan/". The text is added to what path already holds, so pass an empty string for a
    // plain path.
    for (const FilePathNode& node : nodes) path += node.name + L"/";
    return resultcode::kOk;
}

// Pairs the two parallel lists of the reply, ids and names, into nodes in the order received. They
// are added to the caller's list, which is not cleared first.
int32_t ShareResMgrImpl::getFilePathNodes(const int64_t& nodeId, std::list<FilePathNode>& nodes) {
    std::vector<int64_t> ids;
    std::vector<std::string> names;
    PlainClient client(context);
    const int32_t result = client->getFilePath(ownCloudUserId(context), nodeId, ids, names);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::getFilePathNodes", __LINE__, kModule, loglevel::kError, result,
                             "getFilePath failed");
        return result;
    }
    // A reply with fewer names than ids is paired only as far as both lists reach.
    const size_t count = ids.size() < names.size() ? ids.size() : names.size();
    // With three ids and two names, count is 2 and the third id is dropped; indexing by the ids
    // alone would read past the end of names.
    for (size_t i = 0; i < count; ++i) nodes.emplace_back(ids[i], utf8ToWString(names[i]));
    return resultcode::kOk;
}

int32_t ShareResMgrImpl::checkFileExist(const int64_t& nodeId) {
    PlainClient client(context);
    // The code itself is the answer and is returned without a log line, unlike in the neighbouring
    // methods. The node is looked up under the context's own user.
    return client->checkFileExist(ownCloudUserId(context), nodeId, FILE_TYPE_DIR);
}

// ---- stored mail text, groups ----

int32_t ShareResMgrImpl::getMailInfo(int64_t nodeId, std::string source, EmailInfoNode& info) {
    PlainClient client(context);
    // Reads the text that setMailInfo stores for a node. The source selects the kind of mail; the
    // share operations store theirs with "share".
    const int32_t result = client->getMailInfo(ownCloudUserId(context), nodeId, source, info);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::getMailInfo", __LINE__, kModule, loglevel::kError, result,
                             "get email info failed");
    }
    return result;
}

// Also the last step of the share operations, through storeMailText. Its log line is then the only
// sign of a failure, since that caller ignores the code.
int32_t ShareResMgrImpl::setMailInfo(int64_t nodeId, EmailInfoNode& info) {
    PlainClient client(context);
    const int32_t result = client->setMailInfo(ownCloudUserId(context), nodeId, info);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::setMailInfo", __LINE__, kModule, loglevel::kError, result,
                             "set email info failed");
    }
    return result;
}

int32_t ShareResMgrImpl::listGroups(const std::string& keyword, const std::string& type, const PageParam& page,
                                    int64_t& total, std::vector<GroupNode>& groups) {
    // An empty keyword is refused here as in listDomainUsers, and total and groups stay as the
    // caller passed them.
    if (keyword.empty()) return resultcode::kInvalidArgument;
    PlainClient client(context);
    const int32_t result = client->listGroups(keyword, type, page, total, groups);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::listGroups", __LINE__, kModule, loglevel::kError, result,
                             "listGroups of failed.");
    }
    return result;
}

// A filtered listing of one page, chosen by keyword, type and role; the caller moves the page on.
// mailGroupMembers does not use it but reads the members through getGroupListMemberInfo.
int32_t ShareResMgrImpl::getGroupListUser(const int64_t& id, const PageParam& page, const std::string& keyword,
                                          const std::string& type, const std::string& listRole, int64_t& total,
                                          std::vector<UserGroupNodeInfo>& memberships) {
    PlainClient client(context);
    const int32_t result = client->getGroupListUser(id, page, keyword, type, listRole, total, memberships);
    if (result != 0) {
        CLogAssist::WriteLog("ShareResMgrImpl::getGroupListUser", __LINE__, kModule, loglevel::kError, result,
                             "getGroupListUser of failed.");
    }
    return result;
}
