#pragma once
// The extra listener of mail uploads (type 16): when a transfer of such a group has succeeded it
// asks the server for the share link of the uploaded item (one is made when it has none) and
// writes it into the group's row of the mail add-in's table. In a folder group each finished item
// overwrites the link written before it.
#include "common/transfer/ITransmitNotify.h"

class OutlookTable;
class TransTableMgr;
class UserContext;

class OutlookTransmitNotify : public ITransmitNotify {
public:
    // None of the three is owned.
    OutlookTransmitNotify(UserContext* context, TransTableMgr* tables, OutlookTable* links);

    // 0 unless a finished, successful transfer's link cannot be had (-1000 without a table or a
    // remote id; the link request's code) or written.
    int notify(ITransmit* transmit, const FILE_DIR_INFO& local, const FILE_DIR_INFO& remote) override;

private:
    UserContext* context_;
    TransTableMgr* tables_;
    OutlookTable* links_;
};
