// The rows and tiles of a team space's files, and the event handling of the team-space tiles.
#include <cstdlib>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ThumbMgr.h"
#include "platform/text/Text.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/ui_kit/FileNameChecks.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/TimeValue.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

// The settings' rule for thumbnails against a list read before: the name's extension, without
// regard to case, anywhere in the list's text.
bool listsThumbnailType(const std::wstring& list, const std::wstring& name) {
    // An empty extension must be ruled out first: searching for an empty string succeeds at
    // position 0, so a name without an extension would count as listed in any non-empty list.
    const std::wstring extension = toLowerW(getFileExtension(name));
    return !list.empty() && !extension.empty() && toLowerW(list).find(extension) != std::wstring::npos;
}

// The server's status values of a file found infected.
bool isInfected(const FILE_DIR_INFO& info) { return info.status == 5 || info.status == 6; }

bool isFolder(const FILE_DIR_INFO& info) { return info.type == FILE_TYPE_DIR; }

// A folder the user has no rights on.
bool noRights(const FILE_DIR_INFO& info) { return isFolder(info) && info.author == 0; }

void setTextAndTip(DuiLib::CControlUI* control, const std::wstring& text) {
    control->SetText(text.c_str());
    control->SetToolTip(text.c_str());
}

// The icon as a button's normal image, or as the background of any other control.
void showIcon(DuiLib::CControlUI* icon, const std::wstring& image, bool asBackground) {
    auto* button = dynamic_cast<DuiLib::CButtonUI*>(icon);
    // asBackground outranks the cast: a tile's picture goes to the background even where its icon
    // control is a button.
    if (button != nullptr && !asBackground) {
        button->SetNormalImage(image.c_str());
    } else {
        icon->SetBkImage(image.c_str());
    }
}

// A user id of 0 stands for a null context or a context without an info manager. The thumbnail
// lookup and thumbnailKey both take the id from here, so the key a row expects matches the picture
// it asked for.
int64_t cloudUserOf(UserContext* context) {
    UserInfoMgr* info = context != nullptr ? context->getUserInfoMgr() : nullptr;
    return info != nullptr ? info->getCloudUserId() : 0;
}

// "#RRGGBB" (or any text whose first character is a marker) as a number; 0 when the rest does not
// read as hexadecimal.
DWORD colourOf(const std::string& text) {
    // The first character is skipped without being looked at. "#FF8000" is read from "FF8000" and
    // gives 0xFF8000, and a lone "#" gives 0.
    if (text.size() < 2) return 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str() + 1, &end, 16);
    // strtoul stops at the first character that is not a hexadecimal digit and leaves end there.
    // Without this test "#12G4" would come back as 0x12 instead of 0.
    if (end == nullptr || *end != '\0') return 0;
    return static_cast<DWORD>(value);
}

}  // namespace

// ---- team-space tiles ----

void TeamSpaceTileLayoutListContainerElement::DoEvent(DuiLib::TEventUI& event) {
    const bool mouseEvent =
        event.Type > DuiLib::UIEVENT__MOUSEBEGIN && event.Type < DuiLib::UIEVENT__MOUSEEND;
    // A tile whose mouse is disabled hands mouse events to its owner, so the list can still react
    // to them; a tile without an owner falls back to the plain layout's handling.
    if (!IsMouseEnabled() && mouseEvent) {
        if (GetOwner() != nullptr) {
            GetOwner()->DoEvent(event);
        } else {
            DuiLib::CHorizontalLayoutUI::DoEvent(event);
        }
        return;
    }
    // Left and right presses end here and do not reach the base class. The tile is selected before
    // "itemclick" goes out, so the receiver finds it selected; a tile that is selected already is
    // not selected again, but the notification is still sent. A disabled tile swallows the press.
    if (event.Type == DuiLib::UIEVENT_BUTTONDOWN || event.Type == DuiLib::UIEVENT_RBUTTONDOWN) {
        if (!IsEnabled()) return;
        if (!IsSelected()) Select(true, true);
        if (GetManager() != nullptr) GetManager()->SendNotify(this, _T("itemclick"), 1, 0);
        return;
    }
    CListContainerElementUI::DoEvent(event);
}

// ---- file rows and tiles ----

void CTeamspaceFileElementUI::setFileNode(const FILE_DIR_INFO& record,
                                          const std::vector<SecurityItem>& levels, UserContext* context) {
    // This has to run before any of the fill methods: they take the record, the context and the
    // security levels from what is stored here.
    getFileNode().fileInfo = record;
    getFileNode().userContext = context;
    securityLevels = levels;
    if (isFolder(record)) {
        typeText = L"folder";
        return;
    }
    const std::wstring extension = getFileExtension(record.name);
    // The skin's icon table decides what counts as a known type: an extension without a small icon
    // there becomes "unknown", as does a name without an extension.
    typeText =
        !extension.empty() && !SkinConfMgr::getInstance()->isUnknownExt(extension) ? extension : L"unknown";
}

std::string CTeamspaceFileElementUI::thumbnailKey(bool large) const {
    // User 7 and file 42 give "7_42_1" for the large picture and "7_42_0" for the small one.
    // takeThumbnail compares this text with the key it is handed, so a change of format here must
    // match the keys passed to the update methods.
    return std::to_string(cloudUserOf(getFileNode().userContext)) + "_" +
           std::to_string(getFileNode().fileInfo.id) + (large ? "_1" : "_0");
}

// Tries the thumbnail first and falls back to the skin's icon, so the row has an image to show at
// once. When a picture is supported but has no path yet, thumbnailPending stays true and lets
// takeThumbnail swap it in later.
void CTeamspaceFileElementUI::fillIcon(bool tile, bool searchRow) {
    // Cleared before anything can return, so a row filled again with a folder or an unsupported
    // file does not go on waiting for the previous record's picture.
    thumbnailPending = false;
    DuiLib::CControlUI* icon = FindSubControl(tile ? L"teamSpace_File_nameIcon" : L"teamSpace_List_icon");
    if (icon == nullptr) return;
    const FILE_DIR_INFO& info = getFileNode().fileInfo;
    std::wstring image;
    // A list of types handed to the row replaces the lookup through isSupportThumbnail. Without
    // one, the name is checked by that function.
    const bool pictured =
        thumbnailTypes ? listsThumbnailType(*thumbnailTypes, info.name) : isSupportThumbnail(info.name);
    if (!isFolder(info) && pictured) {
        if (ThumbMgr* thumbs = ThumbMgr::getInstance())
            image = thumbs->getThumbPath(cloudUserOf(getFileNode().userContext), info.id, tile);
        thumbnailPending = image.empty();
    }
    if (image.empty()) {
        SkinConfMgr* skin = SkinConfMgr::getInstance();
        if (tile) {
            // The large-icon lookup takes no folder kind, so a folder's missing or separate rights
            // do not change its tile icon.
            image = skin->getLargeIconByExt(info.type, info.name);
        } else {
            // The "disk" icon marks a folder without rights, or one whose rights are set apart.
            const int kind =
                !searchRow && isFolder(info) && (info.author == 0 || info.setAuthor == 1) ? 2 : 0;
            image = skin->getSmallIconByExt(info.type, info.name, kind);
        }
    }
    showIcon(icon, image, tile);
    // The tag leads from the icon control back to its row. It is a bare pointer, valid for as long
    // as the row exists.
    icon->SetTag(reinterpret_cast<UINT_PTR>(this));
}

void CTeamspaceFileElementUI::fillNameAndBadges() {
    const FILE_DIR_INFO& info = getFileNode().fileInfo;
    const LanguageHelper& language = processLanguage();
    if (DuiLib::CControlUI* version = FindSubControl(L"teamSpace_List_version")) {
        // Versions 2 to 9 are shown with a prefix and higher ones as the bare number: 3 gives "V3"
        // and 12 gives "12". With 0 or 1 the badge is hidden.
        if (info.versions >= 2) {
            const std::wstring text =
                info.versions < 10 ? L"V" + std::to_wstring(info.versions) : std::to_wstring(info.versions);
            version->SetText(text.c_str());
            version->SetVisible(true);
        } else {
            version->SetVisible(false);
        }
    }
    DuiLib::CControlUI* name = FindSubControl(L"teamSpace_List_listName");
    if (name != nullptr) {
        setTextAndTip(name, info.name);
        if (isInfected(info)) {
            // The name control may be a label or a rich edit, so both casts are tried and the one
            // that fits sets the opaque red.
            if (auto* label = dynamic_cast<DuiLib::CLabelUI*>(name)) label->SetTextColor(0xFFFF0000);
            if (auto* edit = dynamic_cast<DuiLib::CRichEditUI*>(name)) edit->SetTextColor(0xFFFF0000);
            name->SetEnabled(false);
        } else {
            name->SetEnabled(true);
        }
        if (DuiLib::CControlUI* parent = name->GetParent()) {
            // The parent's tip starts as the name and a line feed, and the virus text is appended
            // for an infected file. For a folder without rights the text is assigned, not
            // appended, so it replaces the name as well.
            std::wstring tip = info.name + L"\n";
            if (isInfected(info)) tip += language.getCommonText(L"virusFiles_tooltip_text");
            if (noRights(info)) tip = language.getCommonText(L"nofolder_tooltip_text");
            parent->SetToolTip(tip.c_str());
        }
    }
    if (noRights(info)) {
        if (DuiLib::CControlUI* badge = FindSubControl(L"teamSpace_List_nofloder")) {
            badge->SetVisible(true);
            badge->SetToolTip(language.getCommonText(L"nofolder_tooltip_text").c_str());
        }
    }
}

// Works in steps whose order matters: the share flag turns badge and area on, missing rights turn
// them off again, and at the end the area follows the badge.
void CTeamspaceFileElementUI::fillShareLink(bool withOperations) {
    const FILE_DIR_INFO& info = getFileNode().fileInfo;
    // With withOperations false the area stays null, and show ignores null, so a search row's
    // operation area is never touched.
    DuiLib::CControlUI* area = withOperations ? FindSubControl(L"teamSpace_List_listOperation") : nullptr;
    DuiLib::CControlUI* badge = FindSubControl(L"teamSpace_List_isShareLink");
    auto show = [](DuiLib::CControlUI* control, bool visible) {
        if (control != nullptr) control->SetVisible(visible);
    };
    if (badge != nullptr && (info.flags & FILE_DIR_INFO::FLAG_SHARELINK) != 0) {
        badge->SetVisible(true);
        badge->SetEnabled(false);
        show(area, true);
    }
    // Runs after the flag was applied and overrides it: a shared file without FP_publishLink has
    // its badge shown above and hidden again here. Infected files and folders without rights are
    // treated the same way.
    const bool hidden = (info.permission & FP_publishLink) == 0 || isInfected(info) || noRights(info);
    if (hidden) {
        show(badge, false);
        show(area, false);
    }
    // Covers the case where neither step above applied: a file that is not shared but may be
    // published keeps its badge as it was, and the area is hidden if that badge is missing or
    // invisible.
    if (badge == nullptr || !badge->IsVisible()) show(area, false);
}

void CTeamspaceFileElementUI::fillLockAndSecurity() {
    const FILE_DIR_INFO& info = getFileNode().fileInfo;
    if (DuiLib::CControlUI* lock = FindSubControl(L"teamSpace_List_lock")) {
        if (info.fileLockedStatus != 0) {
            lock->SetVisible(true);
            lock->SetToolTip(processLanguage().getCommonText(L"lockedFiles_tooltip_text").c_str());
        } else {
            lock->SetVisible(false);
        }
    }
    // A negative securityShown means the row was not told, so the user's setting is read, with 0
    // (off) as its default. From 0 upwards the field itself decides, and 1 alone shows the label.
    const bool shown = securityShown >= 0 ? securityShown == 1
                                          : getUserConfigValue<int>(L"SETTINGS", L"SecretOnOff", 0) == 1;
    if (!shown) return;
    auto* label = dynamic_cast<DuiLib::CLabelUI*>(FindSubControl(L"teamSpace_List_security"));
    if (label == nullptr || info.secretLevelId == 0) return;
    const SecurityItem* found = nullptr;
    for (const SecurityItem& level : securityLevels) {
        // The first level with the record's id ends the search. If it is named
        // "SecretLevel_Sys_4", found stays null and the label is hidden, just as for an id the
        // list does not contain.
        if (level.id != info.secretLevelId) continue;
        if (level.name != L"SecretLevel_Sys_4") found = &level;
        break;
    }
    if (found == nullptr) {
        label->SetVisible(false);
        return;
    }
    label->SetTextColor(colourOf(found->color));
    const std::wstring described = processLanguage().getMsgDesc(found->name);
    // A level without a description is shown by its own name. The parentheses are needed: without
    // them the condition would take in the opening bracket and the closing one would join the
    // second choice alone.
    const std::wstring text = L"[" + (described.empty() ? found->name : described) + L"]";
    setTextAndTip(label, text);
    label->SetVisible(true);
    label->SetEnabled(true);
}

void CTeamspaceFileElementUI::fillListItem() {
    fillIcon(false, false);
    fillNameAndBadges();
    const FILE_DIR_INFO& info = getFileNode().fileInfo;
    if (DuiLib::CControlUI* size = FindSubControl(L"teamSpace_List_size")) {
        if (isFolder(info)) {
            size->SetText(L"-");
        } else {
            size->SetText(formatFileSize(info.size).c_str());
            // The exact byte count is kept as user data beside the formatted text. Folders show
            // "-" and get no user data here.
            size->SetUserData(std::to_wstring(info.size).c_str());
        }
    }
    if (DuiLib::CControlUI* time = FindSubControl(L"teamSpace_List_mtime"))
        time->SetText(formatTimeText(1, info.modifiedAt, processLanguage().languageId).c_str());
    fillShareLink(true);
    // Lock and security marks are filled for files alone; a folder's controls for them are left as
    // they are.
    if (isFolder(info)) return;
    fillLockAndSecurity();
}

void CTeamspaceFileElementUI::fillSearchItem(const std::wstring& pathText) {
    // As a search row, a folder keeps the plain folder icon even when its rights are missing or
    // set apart.
    fillIcon(false, true);
    fillNameAndBadges();
    fillShareLink(false);
    if (DuiLib::CControlUI* badge = FindSubControl(L"teamSpace_List_isShareLink"))
        badge->SetTag(reinterpret_cast<UINT_PTR>(this));
    if (DuiLib::CControlUI* path = FindSubControl(L"teamSpace_List_path")) {
        setTextAndTip(path, pathText);
        path->SetTag(reinterpret_cast<UINT_PTR>(this));
    }
}

void CTeamspaceFileElementUI::fillTileItem() {
    fillIcon(true, false);
    const std::wstring& name = getFileNode().fileInfo.name;
    if (DuiLib::CControlUI* label = FindSubControl(L"teamSpace_File_name")) setTextAndTip(label, name);
    // A copy is changed here because name refers to the stored record. The label above keeps the
    // name as it is; the tile's own tip gets blanks for carriage returns.
    std::wstring tip = name;
    for (wchar_t& c : tip)
        if (c == L'\r') c = L' ';
    SetToolTip(tip.c_str());
}

// Each failed check returns false and leaves the row as it was, so a finished key can be offered
// to row after row until one accepts it. A row accepts when it still waits, its own key is equal
// and the manager has a path for the picture.
bool CTeamspaceFileElementUI::takeThumbnail(const wchar_t* iconName, bool large, const std::string& key) {
    DuiLib::CControlUI* icon = FindSubControl(iconName);
    if (!thumbnailPending || icon == nullptr) return false;
    if (thumbnailKey(large) != key) return false;
    ThumbMgr* thumbs = ThumbMgr::getInstance();
    const std::string path = thumbs != nullptr ? thumbs->getShowPath(key) : std::string();
    if (path.empty()) return false;
    // large is passed as asBackground, the same choice fillIcon makes for a tile, so the new
    // picture replaces the fallback icon instead of lying beside it.
    showIcon(icon, zplat::utf8ToWide(path), large);
    icon->SetTag(reinterpret_cast<UINT_PTR>(this));
    // From here on the same key is refused until fillIcon marks the row as waiting again.
    thumbnailPending = false;
    return true;
}

bool CTeamspaceFileElementUI::updateListThumbnail(const std::string& key) {
    // The control name and size must stay the pair fillIcon uses for a list row; the tile method
    // below has its own pair.
    return takeThumbnail(L"teamSpace_List_icon", false, key);
}

bool CTeamspaceFileElementUI::updateTileThumbnail(const std::string& key) {
    return takeThumbnail(L"teamSpace_File_nameIcon", true, key);
}

}  // namespace Vessa
