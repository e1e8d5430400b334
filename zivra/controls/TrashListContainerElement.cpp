/*
 * Fills a row of the trash list from a file record. setFileNode stores the record and its context
 * and derives the type text, so it has to run before fillListItem, which reads them back.
 * fillListItem then chooses a thumbnail or a skin icon, writes name, path and time, and disables
 * renaming. The path goes through setPathText, and pathText returns what the label shows at that
 * moment.
 */
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ThumbMgr.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/ui_kit/FileNameChecks.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/TimeValue.h"

namespace Vessa {

namespace {

// The text after the last dot of the name; empty without one.
std::wstring extensionOf(const std::wstring& name) {
    // "a.tar.gz" gives "gz". A name ending in a dot gives an empty text, which setFileNode turns
    // into "unknown" like a name without a dot.
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

void setTextAndTip(DuiLib::CControlUI* control, const std::wstring& text) {
    control->SetText(text.c_str());
    control->SetToolTip(text.c_str());
}

}  // namespace

void TrashListContainerElement::setFileNode(const FILE_DIR_INFO& record, UserContext* context) {
    getFileNode().fileInfo = record;
    getFileNode().userContext = context;
    if (record.type == FILE_TYPE_DIR) {
        typeText = L"folder";
        return;
    }
    const std::wstring extension = extensionOf(record.name);
    typeText = !extension.empty() && !SkinConfMgr::getInstance()->isUnknownExt(extension) ? extension : L"unknown";
}

void TrashListContainerElement::fillListItem(const std::wstring& pathText) {
    thumbnailPending = false;
    const FILE_DIR_INFO& info = getFileNode().fileInfo;
    UserContext* context = getFileNode().userContext;
    auto find = [this](const wchar_t* name) { return FindSubControl(name); };
    if (DuiLib::CControlUI* icon = find(L"trash_icon")) {
        std::wstring image;
        // The context is needed for the user id of the lookup. Without one the row takes the
        // skin's icon and does not wait for a thumbnail.
        if (info.type != FILE_TYPE_DIR && isSupportThumbnail(info.name) && context != nullptr) {
            if (ThumbMgr* thumbs = ThumbMgr::getInstance())
                image = thumbs->getThumbPath(context->getUserInfoMgr()->getCloudUserId(), info.id, false);
            thumbnailPending = image.empty();
        }
        // Also reached when a thumbnail is supported but not there yet; thumbnailPending then
        // records that this icon stands in for it.
        if (image.empty())
            image = SkinConfMgr::getInstance()->getSmallIconByNode(info.type, info.name, info.flags, info.extraType);
        if (auto* button = dynamic_cast<DuiLib::CButtonUI*>(icon)) {
            button->SetNormalImage(image.c_str());
        } else {
            icon->SetBkImage(image.c_str());
        }
        icon->SetTag(reinterpret_cast<UINT_PTR>(this));
    }
    if (DuiLib::CControlUI* name = find(L"trash_listName")) {
        setTextAndTip(name, info.name);
        if (DuiLib::CControlUI* parent = name->GetParent()) parent->SetToolTip(info.name.c_str());
    }
    setPathText(pathText);
    if (DuiLib::CControlUI* time = find(L"trash_time")) {
        time->SetText(formatTimeText(2, info.modifiedAt, processLanguage().languageId).c_str());
        // The unformatted time stays available as user data beside the text shown.
        time->SetUserData(int64ToWString(info.modifiedAt).c_str());
    }
    setRenameDisabled(true);
}

void TrashListContainerElement::setPathText(const std::wstring& path) {
    auto* label = dynamic_cast<DuiLib::CLabelUI*>(FindSubControl(L"trash_path"));
    if (label == nullptr) return;
    // "NoSuchParent" is a marker, not a path, and is replaced by a text in the user's language.
    // pathText therefore returns that text, not the marker.
    const std::wstring text =
        path == L"NoSuchParent" ? processLanguage().getCommonText(L"trashFrame_path_nosuchparent") : path;
    setTextAndTip(label, text);
    label->SetFont(12);
    label->SetTag(reinterpret_cast<UINT_PTR>(this));
}

std::wstring TrashListContainerElement::pathText() const {
    // FindSubControl cannot be called on a const row, hence the cast; the label is merely read.
    auto* self = const_cast<TrashListContainerElement*>(this);
    DuiLib::CControlUI* label = self->FindSubControl(L"trash_path");
    return label != nullptr ? std::wstring(label->GetText().GetData()) : std::wstring();
}

}  // namespace Vessa
