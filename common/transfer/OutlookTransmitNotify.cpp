/*
 * Runs a reported transfer through a chain of early returns: a transfer with nothing to link gives
 * 0, a missing prerequisite gives an error code, and only after that are the link request and the
 * table write made, whose codes are passed on unchanged.
 */
#include "common/transfer/OutlookTransmitNotify.h"

#include "cloudwire/model/ShareLinkNode.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer/ITransmit.h"
#include "common/transfer/TransTask.h"
#include "common/transfer_tables/OutlookTable.h"
#include "common/transfer_tables/TransRecords.h"

OutlookTransmitNotify::OutlookTransmitNotify(UserContext* context, TransTableMgr* tables, OutlookTable* links)
    : context_(context), tables_(tables), links_(links) {}

int OutlookTransmitNotify::notify(ITransmit* transmit, const FILE_DIR_INFO&, const FILE_DIR_INFO& remote) {
    // An unfinished, failed or cancelled transfer is no error for this listener, so the group's
    // row is left as it was.
    if (!transmit || transmit->getStatus() != TRANSMIT_FINISHED) return 0;
    TransTask* task = transmit->getTransTask();
    if (!task || task->IsError() || task->IsCancel()) return 0;
    if (!links_ || remote.id == -1) return resultcode::kInvalidArgument;
    ShareResMgr* shares = context_ ? context_->getShareResMgr() : nullptr;
    if (!shares) return resultcode::kFailed;
    ShareLinkNode link;
    const int code = shares->getShareLink(remote.id, link);
    if (code != 0) return code;
    const std::shared_ptr<st_AsyncTransDetailNode>& item = task->getDetailNode();
    if (!item || !item->root) return resultcode::kInvalidArgument;
    return links_->updateShareLink(item->root->groupId, utf8ToWString(link.url));
}
