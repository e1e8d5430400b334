/*
 * Turns a listed share record into a row's item and share data, then paints that data into the
 * controls of a list row or a tile. setShareNode has to run before the fill functions, which read
 * the name, size and time back from the row. While painting, the icon step notes in
 * thumbnailPending whether the row still waits for a thumbnail. Once one is finished,
 * takeThumbnail compares its key with the one built from the row's context, item and kind, and
 * swaps the picture in. List rows and tiles hold different controls, so the kind decides which one
 * is looked up.
 */
#include "zivra/pages/sharedwithme/Share2MeRows.h"

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ThumbMgr.h"
#include "platform/text/Text.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/ui_kit/FileNameChecks.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/TimeValue.h"

namespace Vessa {

namespace {

// A folder of the full backup that only tiles meet: it shows as a computer folder.
constexpr int32_t kComputerType = -3;

int64_t cloudUserOf(UserContext* context) {
    UserInfoMgr* info = context != nullptr ? context->getUserInfoMgr() : nullptr;
    return info != nullptr ? info->getCloudUserId() : 0;
}

void setTextAndTip(DuiLib::CControlUI* control, const std::wstring& text) {
    control->SetText(text.c_str());
    control->SetToolTip(text.c_str());
}

// The icon path of the row's item: its thumbnail when one is on disk (an empty answer means it
// is on its way, and the row waits), else the file-type icon.
std::wstring iconOf(CShare2MeElementUI* row, bool large) {
    // Cleared first, so a row filled again with an item that has no thumbnail does not go on
    // waiting for one.
    row->thumbnailPending = false;
    const UIFileNode& item = row->getFileNode();
    std::wstring image;
    if (item.fileInfo.type == FILE_TYPE_FILE && isSupportThumbnail(item.fileInfo.name)) {
        if (ThumbMgr* thumbs = ThumbMgr::getInstance())
            image = thumbs->getThumbPath(cloudUserOf(item.userContext), item.fileInfo.id, large);
        // An empty path marks the row for takeThumbnail, and the type icon chosen below is shown
        // for the time being. Without a thumbnail manager the row is marked as well.
        row->thumbnailPending = image.empty();
    }
    if (image.empty()) {
        SkinConfMgr* skin = SkinConfMgr::getInstance();
        if (skin != nullptr)
            image = large ? skin->getLargeIconByNode(item.fileInfo.type, item.fileInfo.name,
                                                     item.fileInfo.flags, item.fileInfo.extraType)
                          : skin->getSmallIconByNode(item.fileInfo.type, item.fileInfo.name,
                                                     item.fileInfo.flags, item.fileInfo.extraType);
    }
    return image;
}

}  // namespace

bool isTile(const CShare2MeElementUI* row) {
    return dynamic_cast<const Share2MeTileLayoutListContainerElement*>(row) != nullptr;
}

void setShareNode(CShare2MeElementUI* row, const ShareNode& record, UserContext* context, int64_t parentId) {
    if (row == nullptr) return;
    UIFileNode& item = row->getFileNode();
    item.fileInfo.id = record.nodeId;
    item.fileInfo.name = utf8ToWString(record.name);
    item.fileInfo.type = record.type;
    item.fileInfo.size = record.size;
    item.fileInfo.parent = parentId;
    item.fileInfo.ownedBy = record.ownerId;
    item.fileInfo.extraType = utf8ToWString(record.extraType);
    item.fileInfo.permission = record.permission;
    item.fileInfo.modifiedAt = record.modifiedAt;

    row->shareData.ownerId = record.ownerId;
    row->shareData.sharerId = record.sharedUserId;
    row->shareData.sharerName = utf8ToWString(record.sharedUserName);
    row->shareData.ownerName = utf8ToWString(record.ownerName);
    row->shareData.sharerType = record.sharedUserType;
    // The record's one time serves twice, as the item's modification time above and here as the
    // share time the list shows.
    row->shareData.shareTime = record.modifiedAt;

    if (parentId != 0) {
        item.userContext = context;
    } else {
        // At the root the shares can come from different owners, so the row gets a context for its
        // own record's owner. The owner name is read from shareData, which is why that part is
        // filled first. A missing registry or context leaves the item without one, and the root
        // toolbar then hides save and download.
        UserContextMgr* registry = UserContextMgr::getInstance();
        item.userContext = registry != nullptr && context != nullptr
                               ? registry->createUserContext(context, record.ownerId, UserContext_ShareUser,
                                                             row->shareData.ownerName)
                               : nullptr;
    }
}

void fillListItem(CShare2MeElementUI* row, bool renameAllowed) {
    if (row == nullptr) return;
    const FILE_DIR_INFO& info = row->getFileNode().fileInfo;
    if (auto* icon = dynamic_cast<DuiLib::CButtonUI*>(row->FindSubControl(L"share2Me_fileicon"))) {
        row->iconPath = iconOf(row, false);
        icon->SetNormalImage(row->iconPath.c_str());
        icon->SetTag(reinterpret_cast<UINT_PTR>(row));
    }
    if (DuiLib::CControlUI* name = row->FindSubControl(L"share2Me_filename")) {
        setTextAndTip(name, info.name);
        if (name->GetParent() != nullptr) name->GetParent()->SetToolTip(info.name.c_str());
    }
    if (DuiLib::CControlUI* owner = row->FindSubControl(L"share2Me_shareUser"))
        setTextAndTip(owner, row->shareData.ownerName);
    if (DuiLib::CControlUI* size = row->FindSubControl(L"share2Me_filesize"))
        size->SetText(info.type == FILE_TYPE_FILE ? formatFileSize(info.size).c_str() : L"-");
    if (DuiLib::CControlUI* time = row->FindSubControl(L"share2Me_sharetime"))
        time->SetText(formatTimeText(1, row->shareData.shareTime, processLanguage().languageId).c_str());
    row->setRenameDisabled(!renameAllowed);
}

void fillTileItem(CShare2MeElementUI* row, bool renameAllowed) {
    if (row == nullptr) return;
    FILE_DIR_INFO& info = row->getFileNode().fileInfo;
    // The item itself is rewritten, before the icon is chosen, so iconOf and later readers of the
    // row see a folder of extra type "computer".
    if (info.type == kComputerType) {
        info.type = FILE_TYPE_DIR;
        info.extraType = L"computer";
    }
    if (DuiLib::CControlUI* icon = row->FindSubControl(L"share2Me_icon")) {
        row->iconPath = iconOf(row, true);
        icon->SetBkImage(row->iconPath.c_str());
        icon->SetTag(reinterpret_cast<UINT_PTR>(row));
    }
    if (DuiLib::CControlUI* name = row->FindSubControl(L"share2Me_name")) setTextAndTip(name, info.name);
    row->SetToolTip(info.name.c_str());
    row->setRenameDisabled(!renameAllowed);
}

// Cloud user 7 and item 42 give "7_42_0" for a list row and "7_42_1" for a tile; an item without a
// context counts as user 0. The row must not be null.
std::string thumbnailKey(const CShare2MeElementUI* row) {
    const UIFileNode& item = row->getFileNode();
    return std::to_string(cloudUserOf(item.userContext)) + "_" + std::to_string(item.fileInfo.id) +
           (isTile(row) ? "_1" : "_0");
}

bool takeThumbnail(CShare2MeElementUI* row, const std::string& key) {
    if (row == nullptr || !row->thumbnailPending) return false;
    const bool tile = isTile(row);
    DuiLib::CControlUI* icon = row->FindSubControl(tile ? L"share2Me_icon" : L"share2Me_fileicon");
    // The key is built anew from the row's present item, so a row that has since been given
    // another item turns the picture down.
    if (icon == nullptr || thumbnailKey(row) != key) return false;
    ThumbMgr* thumbs = ThumbMgr::getInstance();
    const std::string path = thumbs != nullptr ? thumbs->getShowPath(key) : std::string();
    // The row stays pending here, so a later call with the same key can still succeed.
    if (path.empty()) return false;
    row->iconPath = zplat::utf8ToWide(path);
    auto* button = dynamic_cast<DuiLib::CButtonUI*>(icon);
    if (tile || button == nullptr)
        icon->SetBkImage(row->iconPath.c_str());
    else
        button->SetNormalImage(row->iconPath.c_str());
    icon->SetTag(reinterpret_cast<UINT_PTR>(row));
    row->thumbnailPending = false;
    return true;
}

}  // namespace Vessa
