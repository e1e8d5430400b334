/*
 * Lists, marks and deletes a user's messages by turning each manager call into REST calls on a
 * client borrowed for that step. The public class only forwards to a shared implementation, whose
 * one field is the context pointer, so calls do not depend on earlier ones. A full listing walks
 * the pages of the ufm service and then those of uam, appending to one list. Failed REST calls are
 * logged here and their code goes back to the caller.
 */
#include "common/resources/MsgMgr.h"

#include <boost/thread/thread.hpp>
#include <new>

#include "cloudwire/client/RestClient.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/resources/ResourceCall.h"
#include "platform/text/Text.h"

using loglevel::kError;
using resources::PlainClient;

namespace {

const char kModule[] = "MsgMgr";
// One page of the message listings.
const int64_t kPageSize = 100;

}  // namespace

class MsgMgr::Impl {
public:
    explicit Impl(UserContext* owner) : context(owner) {}

    int32_t getAllMsg(std::list<MsgNode>& messages, MsgStatus status);
    int32_t getMsg(int64_t startId, std::list<MsgNode>& messages, MsgStatus status);
    int32_t updateMsg(int64_t id, MsgStatus status);
    int32_t deleteMsg(int64_t id);

private:
    // Every page of one service, appended.
    int32_t readAllPages(std::list<MsgNode>& messages, bool onUam, MsgStatus status);

    // Not owned; it must outlive the manager and its copies, since each call borrows its client
    // through it.
    UserContext* context;
};

// Memory can run out in two places: the nothrow new gives null for the manager itself, while a
// failed implementation shows as an empty impl, because the constructor swallows bad_alloc. Both
// end as null for the caller.
MsgMgr* MsgMgr::create(UserContext* context) {
    MsgMgr* manager = new (std::nothrow) MsgMgr(context);
    if (manager != nullptr && !manager->impl) {
        delete manager;
        return nullptr;
    }
    return manager;
}

MsgMgr::MsgMgr(UserContext* context) {
    try {
        impl = std::make_shared<Impl>(context);
    } catch (const std::bad_alloc&) {
        impl.reset();
    }
}

MsgMgr::MsgMgr(const MsgMgr& other) = default;
MsgMgr& MsgMgr::operator=(const MsgMgr& other) = default;
MsgMgr::~MsgMgr() = default;

int32_t MsgMgr::getAllMsg(std::list<MsgNode>& messages, MsgStatus status) {
    return impl ? impl->getAllMsg(messages, status) : resultcode::kOutOfMemory;
}

int32_t MsgMgr::getMsg(int64_t startId, std::list<MsgNode>& messages, MsgStatus status) {
    return impl ? impl->getMsg(startId, messages, status) : resultcode::kOutOfMemory;
}

int32_t MsgMgr::updateMsg(int64_t id, MsgStatus status) {
    return impl ? impl->updateMsg(id, status) : resultcode::kOutOfMemory;
}

int32_t MsgMgr::deleteMsg(int64_t id) { return impl ? impl->deleteMsg(id) : resultcode::kOutOfMemory; }

int32_t MsgMgr::Impl::readAllPages(std::list<MsgNode>& messages, bool onUam, MsgStatus status) {
    int64_t offset = 0;
    // Starts at 1 only to let the first request run; the call then replaces it. With a total of
    // 250 the offsets are 0, 100 and 200, and 300 ends the loop.
    int64_t total = 1;
    while (offset < total) {
        // A thread being stopped leaves here, with the pages read so far.
        boost::this_thread::interruption_point();
        // Borrowed anew for each page, so no client is held when the next interruption point
        // throws.
        PlainClient client(context);
        const int32_t result = client->getMsg(offset, messages, total, onUam, status);
        if (result != 0) {
            CLogAssist::WriteLog("MsgMgr::Impl::getAllMsg", __LINE__, kModule, loglevel::kError, result,
                                 "getAllMsg failed.");
            return result;
        }
        offset += kPageSize;
    }
    return resultcode::kOk;
}

// The caller's status filters ufm alone; uam is read with MSG_STATUS_ALL. If uam fails, its code
// is returned while the ufm messages already read stay in the list.
int32_t MsgMgr::Impl::getAllMsg(std::list<MsgNode>& messages, MsgStatus status) {
    messages.clear();
    const int32_t result = readAllPages(messages, false, status);
    if (result != resultcode::kOk) return result;
    return readAllPages(messages, true, MSG_STATUS_ALL);
}

int32_t MsgMgr::Impl::getMsg(int64_t startId, std::list<MsgNode>& messages, MsgStatus status) {
    PlainClient client(context);
    const int32_t result = client->getMsg(startId, messages, status);
    if (result != 0) {
        CLogAssist::WriteLog("MsgMgr::Impl::getMsg", __LINE__, kModule, loglevel::kError, result,
                             "getMsg from %" ZPRId64 " failed.", startId);
    }
    return result;
}

int32_t MsgMgr::Impl::updateMsg(int64_t id, MsgStatus status) {
    PlainClient client(context);
    // The sign selects the service and is removed before sending: -5 becomes message 5 of uam, 5
    // stays message 5 of ufm, and 0 counts as ufm.
    const int32_t result = id < 0 ? client->updateMsg(-id, true, status) : client->updateMsg(id, false, status);
    if (result != 0) {
        CLogAssist::WriteLog("MsgMgr::Impl::updateMsg", __LINE__, kModule, loglevel::kError, result,
                             "updateMsg %" ZPRId64 " failed.", id);
    }
    return result;
}

// The test for -1404 comes before the logging, so deleting the same message twice succeeds without
// an error entry.
int32_t MsgMgr::Impl::deleteMsg(int64_t id) {
    PlainClient client(context);
    const int32_t result = client->deleteMsg(id);
    // A message the server no longer has is as good as deleted.
    if (result == -1404) return resultcode::kOk;
    if (result != 0) {
        CLogAssist::WriteLog("MsgMgr::Impl::deleteMsg", __LINE__, kModule, loglevel::kError, result,
                             "deleteMsg %" ZPRId64 " failed.", id);
    }
    return result;
}
