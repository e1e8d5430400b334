// The rows and tiles of the my-shares and my-links views: filled from the listed record, with the
// thumbnail cache's picture of a file when it has one and the file-type icon table otherwise.
#include <string>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ThumbMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/ui_kit/FileNameChecks.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

namespace {

// A record whose extraType equals this gets its small icon by extension instead of by node, and
// its link count stays hidden.
const char kBatch[] = "batch";

UserContext* defaultContext() {
    UserContextMgr* contexts = UserContextMgr::getInstance();
    return contexts != nullptr ? contexts->getDefaultUserContext() : nullptr;
}

// Gives -1 when there is no context or no user info manager. The number also opens the key built
// in isSameNode, so filling and matching must both take it from here.
int64_t cloudUserOf(UserContext* context) {
    UserInfoMgr* info = context != nullptr ? context->getUserInfoMgr() : nullptr;
    return info != nullptr ? info->getCloudUserId() : -1;
}

void setTextAndTip(DuiLib::CControlUI* control, const std::wstring& text) {
    control->SetText(text.c_str());
    control->SetToolTip(text.c_str());
}

}  // namespace

// Must run before either fill method, because they read both copies made here. The record keeps
// its UTF-8 strings, and extraType is compared with kBatch in that form; fileInfo holds the wide
// strings that the controls and the icon table take.
void CMyShareElementUI::setShareNode(const MyShareNode& node) {
    shareNode = node;
    FILE_DIR_INFO& info = fileNode.fileInfo;
    info.id = node.nodeId;
    info.parent = node.parent;
    info.name = utf8ToWString(node.name);
    info.type = node.type;
    info.size = node.size;
    info.extraType = utf8ToWString(node.extraType);
    setRenameDisabled(true);
}

void CMyShareElementUI::fillListItem(bool showLinkCount) {
    // Cleared before the early return below, so a row that could not be filled does not wait for a
    // thumbnail.
    thumbnailPending = false;
    // A record with at least one link uses the myLink_ control names, any other the myShare_
    // names. isSameNode repeats this choice and must stay in step with it.
    const bool linked = shareNode.linkCount > 0;
    DuiLib::CControlUI* icon = FindSubControl(linked ? L"myLink_fileicon" : L"myShare_fileicon");
    DuiLib::CControlUI* name = FindSubControl(linked ? L"myLink_filename" : L"myShare_filename");
    DuiLib::CControlUI* path = FindSubControl(linked ? L"myLink_linkPath" : L"myShare_sharePath");
    DuiLib::CControlUI* size = FindSubControl(linked ? L"myLink_fileSize" : L"myShare_fileSize");
    const FILE_DIR_INFO& info = fileNode.fileInfo;

    UserContext* context = defaultContext();
    if (context == nullptr) return;
    if (icon != nullptr) {
        std::wstring image;
        if (info.type == FILE_TYPE_FILE && isSupportThumbnail(info.name)) {
            if (ThumbMgr* thumbs = ThumbMgr::getInstance())
                image = thumbs->getThumbPath(cloudUserOf(context), info.id, false);
            // Set when the cache has no picture yet, or there is no cache. The row shows a table
            // icon meanwhile, and isSameNode may replace it later.
            thumbnailPending = image.empty();
        }
        if (image.empty()) {
            SkinConfMgr* icons = SkinConfMgr::getInstance();
            image = shareNode.extraType == kBatch
                        ? icons->getSmallIconByExt(info.type, info.name, 5)
                        : icons->getSmallIconByNode(info.type, info.name, 0, info.extraType);
        }
        // The skin decides the icon's class: a button takes a normal image, any other control a
        // background. isSameNode swaps the picture of a button only.
        if (auto* button = dynamic_cast<DuiLib::CButtonUI*>(icon)) {
            button->SetNormalImage(image.c_str());
        } else {
            icon->SetBkImage(image.c_str());
        }
    }
    if (name != nullptr) {
        setTextAndTip(name, info.name);
        if (DuiLib::CControlUI* parent = name->GetParent()) parent->SetToolTip(info.name.c_str());
    }
    if (path != nullptr) {
        // The cache keeps the folders below the root as "a/b/": a separator goes after the root's name.
        std::wstring below = utf8ToWString(shareNode.pathStr);
        // For example "a/b/" becomes "/a/b/" after the root's name, while an empty path leaves the
        // root's name alone.
        if (!below.empty() && below[0] != L'/') below = L"/" + below;
        setTextAndTip(path, processLanguage().getCommonText(L"myFile_base_name") + below);
        // The tag is a plain pointer to this row, so it may be used only while the row exists.
        path->SetTag(reinterpret_cast<UINT_PTR>(this));
    }
    // The row's link-list button, where its skin has one, finds the row the same way.
    if (DuiLib::CControlUI* links = FindSubControl(L"myShare_shareLink"))
        links->SetTag(reinterpret_cast<UINT_PTR>(this));
    // The formatted size is a temporary that lives until the end of this statement, so its pointer
    // must not be kept in a variable for later use.
    if (size != nullptr) size->SetText(info.type == FILE_TYPE_DIR ? L"-" : formatFileSize(info.size).c_str());
    if (!linked) return;
    if (DuiLib::CControlUI* count = FindSubControl(L"myLink_linkCount")) {
        count->SetText((L" " + std::to_wstring(shareNode.linkCount) + L" ").c_str());
        count->SetTag(reinterpret_cast<UINT_PTR>(this));
        count->SetVisible(showLinkCount && shareNode.extraType != kBatch);
    }
}

// Works as fillListItem does, but asks the cache with the last argument true and takes the large
// icon from the table. The tooltip is set on the tile as well as on its name.
void CMyShareElementUI::fillTileItem() {
    thumbnailPending = false;
    const FILE_DIR_INFO& info = fileNode.fileInfo;
    UserContext* context = defaultContext();
    if (context == nullptr) return;
    if (DuiLib::CControlUI* icon = FindSubControl(L"myShare_icon")) {
        std::wstring image;
        if (info.type == FILE_TYPE_FILE && isSupportThumbnail(info.name)) {
            if (ThumbMgr* thumbs = ThumbMgr::getInstance())
                image = thumbs->getThumbPath(cloudUserOf(context), info.id, true);
            thumbnailPending = image.empty();
        }
        if (image.empty())
            image = SkinConfMgr::getInstance()->getLargeIconByNode(info.type, info.name, 0, info.extraType);
        icon->SetBkImage(image.c_str());
    }
    if (DuiLib::CControlUI* name = FindSubControl(L"myShare_name")) setTextAndTip(name, info.name);
    SetToolTip(info.name.c_str());
}

// Tells whether the key names the thumbnail this row waits for, and if so puts the picture in
// place. User 12 and node 345 give "12_345_0"; the match is exact.
bool CMyShareElementUI::isSameNode(const std::string& key) {
    // Only a list row waits here (its icon is the one its filling chose): a tile shows its
    // thumbnail when it is filled again.
    auto* icon = dynamic_cast<DuiLib::CButtonUI*>(
        FindSubControl(shareNode.linkCount > 0 ? L"myLink_fileicon" : L"myShare_fileicon"));
    if (!thumbnailPending || icon == nullptr) return false;
    const std::string expected =
        std::to_string(cloudUserOf(defaultContext())) + "_" + std::to_string(shareNode.nodeId) + "_0";
    if (expected != key) return false;
    ThumbMgr* thumbs = ThumbMgr::getInstance();
    const std::string shown = thumbs != nullptr ? thumbs->getShowPath(key) : std::string();
    // The key matched but the cache has no path to show. The row stays pending, so a later call
    // with the same key can still succeed.
    if (shown.empty()) return false;
    icon->SetNormalImage(utf8ToWString(shown).c_str());
    // From here on the same key returns false until the row is filled again.
    thumbnailPending = false;
    return true;
}

}  // namespace Vessa
