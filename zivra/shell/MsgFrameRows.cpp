/*
 * Builds the list rows of the message centre from a skin file and reads the message back out of a
 * row. A builder parses the skin for its first row and uses that parse again for later ones;
 * buildMessageRow makes a fresh builder, so it reads the file at each call.
 */
#include "zivra/shell/MsgFrameRows.h"

#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/PageRows.h"

namespace Vessa {

DuiLib::CControlUI* buildMessageRow(DuiLib::CPaintManagerUI* paintManager, const MsgNode& message) {
    MessageRowBuilder builder;
    return builder.build(paintManager, message);
}

DuiLib::CControlUI* MessageRowBuilder::build(DuiLib::CPaintManagerUI* paintManager, const MsgNode& message) {
    DuiLib::CControlUI* built = nullptr;
    if (skinRead_) {
        built = builder_.Create(DialogBuilderCallbackImpl::getInstance(), paintManager, nullptr);
    } else {
        built = builder_.Create(L"msgShowListItem.xml", L"", DialogBuilderCallbackImpl::getInstance(),
                                paintManager, nullptr);
        skinRead_ = built != nullptr;
    }
    auto* row = dynamic_cast<MsgFrameListContainerElement*>(built);
    if (row == nullptr) {
        // The skin may give another kind of control, which is still owned here; deleting null does
        // nothing.
        delete built;
        return nullptr;
    }
    row->message = message;
    row->fillRow();
    return row;
}

const MsgNode* messageOfRow(DuiLib::CControlUI* control) {
    auto* row = dynamic_cast<MsgFrameListContainerElement*>(control);
    return row != nullptr ? &row->message : nullptr;
}

}  // namespace Vessa
