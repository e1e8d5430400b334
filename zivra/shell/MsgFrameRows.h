#pragma once
// The message centre's rows as the page handles them: built from "msgShowListItem.xml" with a
// copy of their message, and the message read back from a row. Kept apart from the page: the
// rows' records bring a notice record of their own into scope, which the page's notices clash with.
#include "cloudwire/model/MsgNode.h"
#include "platform/dui/Dui.h"

namespace Vessa {

// A row of the message, filled, or null when the skin file gives no message row.
DuiLib::CControlUI* buildMessageRow(DuiLib::CPaintManagerUI* paintManager, const MsgNode& message);

// The rows of one page: the skin file is read once, on the first row, and each row is built
// from that reading.
class MessageRowBuilder {
public:
    DuiLib::CControlUI* build(DuiLib::CPaintManagerUI* paintManager, const MsgNode& message);

private:
    DuiLib::CDialogBuilder builder_;
    bool skinRead_ = false;
};
// The message of a row; null when the control is no message row.
const MsgNode* messageOfRow(DuiLib::CControlUI* control);

}  // namespace Vessa
