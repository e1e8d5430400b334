/*
 * Closes a group of transfers and turns a single-file group into a transferable item. Each
 * function works from the group record in memory: finish copies it into the history, tells the
 * windows and then clears the group's tables, while fail leaves the tables in place and changes
 * the row's status. The managers are passed as plain pointers, and a missing one skips its step
 * instead of stopping the rest.
 */
#include "common/transfer/TransGroup.h"

#include <new>
#include <string>

#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/transfer_tables/TransCompleteTable.h"
#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransRootTable.h"
#include "common/transfer_tables/TransTableMgr.h"

namespace transgroup {

namespace {

void post(UserContext* context, const NotifyMsg& msg) {
    NotifyMgr* notifier = context ? context->getNotifyMgr() : nullptr;
    if (notifier) notifier->notify(msg);
}

// Best effort: without the table or the memory for the record, the group still ends, just without
// a history row.
void addHistory(TransTableMgr* tables, const std::shared_ptr<st_AsyncTransRootNode>& group) {
    TransCompleteTable* history = tables ? tables->getCompleteTable() : nullptr;
    if (!history) return;
    std::shared_ptr<st_AsyncTransCompleteNode> done(new (std::nothrow) st_AsyncTransCompleteNode);
    if (!done) return;
    done->groupId = group->groupId;
    done->source = group->source;
    done->parent = group->parent;
    done->name = group->name;
    done->type = group->type;
    done->fileType = group->fileType;
    done->userId = group->userId;
    done->userType = group->userType;
    done->userName = group->userName;
    // The scan thread can raise the size while others read it, hence the explicit load.
    done->size = group->size.load();
    history->addNode(done);
}

// A pass may hold the table, so the first removal only makes the manager forget it; the second
// deletes the database by its name.
void removeItemDatabase(TransTableMgr* tables, const std::wstring& groupId) {
    if (!tables) return;
    tables->removeDetailTable(groupId);
    const std::wstring database = tables->detailTablePath(groupId);
    // If the first call already deleted the file, the path check skips the second one.
    if (!database.empty() && isPathExist(database)) tables->removeDetailTable(groupId);
}

}  // namespace

void finish(UserContext* context, TransTableMgr* tables, TransRootTable* roots,
            const std::shared_ptr<st_AsyncTransRootNode>& group) {
    // A backup group passes neither test, so it ends without a history row or a message.
    if (group->type == TTT_UPLOAD || group->type == TTT_DOWNLOAD) {
        addHistory(tables, group);
        post(context, NotifyMsg(NOTIFY_MSG_TRANS_COMPLETE, group->groupId, std::to_wstring(group->type)));
    }
    // A single-file group keeps its one item in its own row and never has an item database.
    const bool items = group->fileType != 1;
    if (items) removeItemDatabase(tables, group->groupId);
    if (roots) roots->deleteNode(group->groupId);
    if (items) removeItemDatabase(tables, group->groupId);
}

void fail(UserContext* context, TransRootTable* roots, const std::shared_ptr<st_AsyncTransRootNode>& group,
          int code) {
    // The row is updated before the message goes out, so a window that reads it on hearing the
    // message finds the failed status and the code.
    if (roots) roots->updateStatusAndErrorCode(group->groupId, TTS_FAILED, code);
    post(context, NotifyMsg(NOTIFY_MSG_TRANS_FAILED, group->groupId, std::to_wstring(group->type)));
}

std::shared_ptr<st_AsyncTransDetailNode> singleFileItem(const std::shared_ptr<st_AsyncTransRootNode>& group) {
    std::shared_ptr<st_AsyncTransDetailNode> item(new (std::nothrow) st_AsyncTransDetailNode);
    if (!item) return item;
    item->source = group->source;
    item->parent = group->parent;
    item->name = group->name;
    item->fileType = group->fileType;
    item->size = group->size.load();
    item->status = group->status;
    item->statusEx = group->statusEx;
    // The item shares the group record instead of copying it, so code that goes through root, for
    // the group's id or type, works as it does for an item with a row of its own.
    item->root = group;
    return item;
}

}  // namespace transgroup
