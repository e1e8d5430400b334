/*
 * Carries out the group operations of one user by passing each call to the REST client and
 * returning its result code. Each method builds its own PlainClient from the stored context, so no
 * client outlives a call and the context pointer is the only state. Single operations are one
 * request, while the two listings repeat the request with a growing offset until the reported
 * total is reached or a request fails.
 */
#include "common/resources/GroupResMgr.h"

#include <new>

#include "cloudwire/client/RestClient.h"
#include "common/resources/ResourceCall.h"
#include "common/session/UserContext.h"

using resources::PlainClient;

// The interface holds no data: its special members only exist to be exported.
GroupResMgr::GroupResMgr() = default;
GroupResMgr::GroupResMgr(const GroupResMgr&) = default;
GroupResMgr& GroupResMgr::operator=(const GroupResMgr&) = default;
GroupResMgr::~GroupResMgr() = default;

// Every operation forwards to the REST client on a client of its own and answers its code.
class GroupResMgrImpl : public GroupResMgr {
public:
    // The pointer is kept but never deleted here, so the context must outlive the manager.
    explicit GroupResMgrImpl(UserContext* owner) : context(owner) {}

    int32_t getGroupListUser(std::vector<UserGroupNodeInfo>& out, PageParam& page, std::string keyword,
                             const std::string& type, const std::string& listRole) override;
    int32_t createGroup(GroupNode& out, const std::string& name, const std::string& description,
                        const std::string& type, const std::string& status) override;
    int32_t updateGroup(const int64_t& groupId, const std::string& name, const std::string& description,
                        const std::string& type, const std::string& status) override;
    int32_t getGroup(GroupNode& out, const int64_t& groupId) override;
    int32_t deleteGroup(const int64_t& groupId) override;
    int32_t addGroupMember(UserGroupNodeInfo& out, const int64_t& groupId, const std::string& userType,
                           const int64_t& userId, const std::string& groupRole) override;
    int32_t deleteGroupMember(const int64_t& groupId, const int64_t& memberId) override;
    int32_t updateGroupUserInfo(UserGroupNodeInfo& out, const int64_t& groupId, const int64_t& memberId,
                                const std::string& role) override;
    int32_t getGroupListMemberInfo(const int64_t& groupId, const std::string& keyword,
                                   const std::string& groupRole, const PageParam& page, int64_t& total,
                                   std::vector<UserGroupNodeInfo>& out) override;

private:
    UserContext* context;
};

// The nothrow form of new answers null instead of throwing, so a caller has to test the result
// before using it.
GroupResMgr* GroupResMgr::create(UserContext* context) { return new (std::nothrow) GroupResMgrImpl(context); }

// Asks for one page after another with the same out. With limit 50 and total 120 the requests go
// out at offsets 0, 50 and 100; the next offset, 150, is past the total and ends the loop.
int32_t GroupResMgrImpl::getGroupListUser(std::vector<UserGroupNodeInfo>& out, PageParam& page,
                                          std::string keyword, const std::string& type,
                                          const std::string& listRole) {
    PlainClient client(context);
    for (;;) {
        // Starts at 0 for each request, so a total from the previous page is never compared with
        // the new offset.
        int64_t total = 0;
        const int32_t result = client->getGroupListUser(context->id.id, page, keyword, type, listRole, total, out);
        // A failure ends the listing at once and leaves page.offset at the page that failed; only
        // the successful exits set it back to 0.
        if (result != 0) return result;
        // A page without room would never reach the total.
        if (page.limit <= 0) {
            page.offset = 0;
            return 0;
        }
        page.offset += page.limit;
        if (page.offset >= total) {
            page.offset = 0;
            return 0;
        }
        // An offset that was negative can land on 0 here, for example -50 with limit 50. The loop
        // ends there with success instead of going on to the page at 0.
        if (page.offset == 0) return 0;
    }
}

int32_t GroupResMgrImpl::createGroup(GroupNode& out, const std::string& name, const std::string& description,
                                     const std::string& type, const std::string& status) {
    PlainClient client(context);
    return client->createGroup(name, description, type, status, out);
}

int32_t GroupResMgrImpl::updateGroup(const int64_t& groupId, const std::string& name,
                                     const std::string& description, const std::string& type,
                                     const std::string& status) {
    GroupNode dropped;
    PlainClient client(context);
    return client->updateGroup(groupId, name, description, type, status, dropped);
}

int32_t GroupResMgrImpl::getGroup(GroupNode& out, const int64_t& groupId) {
    PlainClient client(context);
    return client->getGroup(groupId, out);
}

int32_t GroupResMgrImpl::deleteGroup(const int64_t& groupId) {
    PlainClient client(context);
    return client->deleteGroup(groupId);
}

int32_t GroupResMgrImpl::addGroupMember(UserGroupNodeInfo& out, const int64_t& groupId,
                                        const std::string& userType, const int64_t& userId,
                                        const std::string& groupRole) {
    PlainClient client(context);
    return client->addGroupMember(groupId, userType, userId, groupRole, out);
}

int32_t GroupResMgrImpl::deleteGroupMember(const int64_t& groupId, const int64_t& memberId) {
    PlainClient client(context);
    return client->deleteGroupMember(groupId, memberId);
}

int32_t GroupResMgrImpl::updateGroupUserInfo(UserGroupNodeInfo& out, const int64_t& groupId,
                                             const int64_t& memberId, const std::string& role) {
    PlainClient client(context);
    return client->updateGroupUserInfo(groupId, memberId, role, out);
}

// Pages like getGroupListUser but reports the total to the caller. The loop moves a copy of page,
// so a failure in a later page also leaves the caller's offset alone.
int32_t GroupResMgrImpl::getGroupListMemberInfo(const int64_t& groupId, const std::string& keyword,
                                                const std::string& groupRole, const PageParam& page,
                                                int64_t& total, std::vector<UserGroupNodeInfo>& out) {
    PlainClient client(context);
    PageParam current = page;
    for (;;) {
        const int32_t result = client->getGroupListMemberInfo(groupId, keyword, groupRole, current, total, out);
        if (result != 0) return result;
        // Without a positive limit the offset could not advance, so the listing ends after this
        // one request.
        if (current.limit <= 0) return 0;
        current.offset += current.limit;
        // With limit 20 and total 40, offset 20 goes on and offset 40 stops, so no empty page is
        // requested after an exactly full last one.
        if (current.offset == 0 || current.offset >= total) return 0;
    }
}
