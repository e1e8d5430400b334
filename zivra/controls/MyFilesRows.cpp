/*
 * Fills the controls of a file row or tile from the item's record and switches its icons between
 * state display and buttons. setFileNode has to come first, since the fills read the record and
 * context it stores. A fill walks the row once for its named controls, picks an icon, writes the
 * texts and, for list and search rows, settles the state icons and the width of their box. When
 * the cache has no thumbnail yet, the row is marked as waiting, and setListIcon or setNameIcon
 * puts the picture in later and ends the wait. The show-link flag saved by a fill is read again
 * when the row turns active or inactive.
 */
#include "zivra/controls/MyFilesRows.h"

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ThumbMgr.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/ui_kit/FileNameChecks.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/TimeValue.h"

namespace Vessa {

using namespace DuiLib;

namespace {

const wchar_t kVersionActiveImage[] =
    L"file='..\\Image\\ic_popup_view_version - small.png' source='0,26,26,42'";
// Text colours are in DuiLib's 0xAARRGGBB form; the leading FF makes them opaque.
constexpr DWORD kInfectedTextColour = 0xFFFF0000;
constexpr DWORD kSearchNameColour = 0xFF008BE8;
constexpr DWORD kVersionActiveTextColour = 0xFFFFFFFF;
constexpr int kSmallFont = 12;
constexpr int kTimeFileTime = 1;  // formatTimeText's FILETIME form

// A missing control counts as not visible, so anyIconVisible also works with an incomplete skin.
bool visible(CControlUI* control) { return control != nullptr && control->IsVisible(); }
void hide(CControlUI* control) {
    if (control) control->SetVisible(false);
}
// Shown as a state icon: disabled, so that it takes no click and shows its state picture.
void showAsState(CControlUI* icon) {
    icon->SetEnabled(false);
    icon->SetVisible(true);
}
// Reverses the disabling of showAsState when a row turns active. Neither function tests for null:
// their callers check allEight first.
void showAsButton(CControlUI* icon) {
    icon->SetEnabled(true);
    icon->SetVisible(true);
}

// The operation box and the eight icons and companions a row's skin holds.
struct StateControls {
    CControlUI* box;
    CControlUI* open;
    CControlUI* openCompanion;
    CControlUI* share;
    CControlUI* shareCompanion;
    CControlUI* link;
    CControlUI* linkCompanion;
    CControlUI* sync;
    CControlUI* syncCompanion;

    // The condition for using these eight pointers without a null test. The box is not part of it
    // and is tested on its own.
    bool allEight() const {
        return open && openCompanion && share && shareCompanion && link && linkCompanion && sync &&
               syncCompanion;
    }
    // The icons of an infected file: none of them, nor their companions.
    void hideSix() {
        for (CControlUI* c : {link, linkCompanion, share, shareCompanion, open, openCompanion}) hide(c);
    }
    // Companions and the sync icon do not count: a box left with nothing but those is hidden.
    bool anyIconVisible() const { return visible(link) || visible(share) || visible(open); }
};

// The controls of a row that a fill reads, by name.
enum Named {
    // The values index both kNames and RowControls::at, so a new entry must go to the same
    // position here and in kNames; kNamedCount stays last because it sizes both arrays.
    kIcon,
    kNameIcon,
    kVersion,
    kListName,
    kName,
    kSize,
    kCtime,
    kPath,
    kBox,
    kOpen,
    kOpenCompanion,
    kShare,
    kShareCompanion,
    kLink,
    kLinkCompanion,
    kSync,
    kSyncCompanion,
    kNamedCount
};
const wchar_t* const kNames[kNamedCount] = {L"myFile_icon",
                                            L"myFile_nameIcon",
                                            L"myFile_version",
                                            L"myFile_listName",
                                            L"myFile_name",
                                            L"myFile_size",
                                            L"myFile_ctime",
                                            L"myFile_path",
                                            L"myFile_listOperation",
                                            L"myFile_isOpen",
                                            L"myFile_isOpen_control",
                                            L"myFile_isShare",
                                            L"myFile_isShare_control",
                                            L"myFile_isShareLink",
                                            L"myFile_isShareLink_control",
                                            L"myFile_isSync",
                                            L"myFile_isSync_control"};

// Every named control of a row as FindSubControl finds it (the first of its name in the same
// search order), found in one walk of the row instead of one walk per name.
struct RowControls {
    // A name the skin lacks stays null here, so users of the result have to test it.
    CControlUI* at[kNamedCount] = {};
    int missing = kNamedCount;

    // UIFIND_ALL takes in hidden and disabled controls too. That is needed because state icons are
    // disabled, and hidden ones must be found again to be shown.
    explicit RowControls(CContainerUI& row) { row.FindControl(&RowControls::take, this, UIFIND_ALL); }
    CControlUI* operator[](Named n) const { return at[n]; }

private:
    static CControlUI* take(CControlUI* control, LPVOID data) {
        auto* found = static_cast<RowControls*>(data);
        const CDuiString name = control->GetName();
        // Null tells FindControl to go on to the next control; returning a control ends the walk.
        if (name.IsEmpty()) return nullptr;
        for (int n = 0; n < kNamedCount; ++n) {
            // The null test keeps the first control of a name. A second one with the same name is
            // passed over and does not lower the count, which would otherwise end the walk too
            // early.
            if (found->at[n] == nullptr && name == kNames[n]) {
                found->at[n] = control;
                --found->missing;
                break;
            }
        }
        // Once all are found the walk ends.
        return found->missing == 0 ? control : nullptr;
    }
};

StateControls stateControlsOf(const RowControls& row) {
    // The values are positional and all of one type, so the compiler would accept a swap: the
    // order must follow the fields of StateControls.
    return StateControls{row[kBox],           row[kOpen],           row[kOpenCompanion],
                         row[kShare],         row[kShareCompanion], row[kLink],
                         row[kLinkCompanion], row[kSync],           row[kSyncCompanion]};
}

// A shared item shows the share state icon, one with share links the link state icon; the
// companions of both are hidden.
void showShareStates(StateControls& c, bool shared, bool links) {
    if (shared)
        showAsState(c.share);
    else
        hide(c.share);
    hide(c.shareCompanion);
    if (links)
        showAsState(c.link);
    else
        hide(c.link);
    hide(c.linkCompanion);
}

// What every list and search fill does last, with whatever controls the skin has.
void finishStateBox(StateControls& c, bool showLink, bool infected) {
    // The order counts: both hiding steps come before the visibility test, so the box of an
    // infected item disappears together with its icons.
    if (!showLink) hide(c.link);
    if (infected) c.hideSix();
    if (!c.anyIconVisible()) hide(c.box);
}

std::string decimal(int64_t value) { return std::to_string(value); }

}  // namespace

CMyFileElementUI::CMyFileElementUI() = default;
CMyFileElementUI::~CMyFileElementUI() = default;
MyFilesListContainerElement::~MyFilesListContainerElement() = default;
MyFilesTileLayoutListContainerElement::~MyFilesTileLayoutListContainerElement() = default;

CControlUI* CMyFileElementUI::find(const wchar_t* name) { return FindSubControl(name); }

bool CMyFileElementUI::isInfected() const {
    const int status = getFileNode().fileInfo.status;
    return status == 5 || status == 6;
}

void CMyFileElementUI::setFileNode(const FILE_DIR_INFO& info, UserContext* context) {
    UIFileNode& node = getFileNode();
    node.fileInfo = info;
    node.userContext = context;
    if (info.type == FILE_TYPE_DIR) {
        typeText_ = L"folder";
        // Leaves before the extension is looked at, so a folder called "a.txt" still has the type
        // text "folder".
        return;
    }
    const std::wstring extension = getFileExtension(info.name);
    // Reads as (empty or unknown) ? "unknown" : extension. An empty extension is not looked up in
    // the icon table.
    typeText_ =
        extension.empty() || SkinConfMgr::getInstance()->isUnknownExt(extension) ? L"unknown" : extension;
}

// ---- icons ----

void CMyFileElementUI::chooseIcon(IconForm form, CControlUI* icon) {
    const FILE_DIR_INFO& info = getFileNode().fileInfo;
    UserContext* context = getFileNode().userContext;
    const bool large = form == IconForm::Large;
    std::wstring image;
    // Without a context there is no owner to ask the cache for; the file-type icon stands in and
    // no thumbnail is awaited.
    if (info.type == FILE_TYPE_FILE && isSupportThumbnail(info.name) && context != nullptr) {
        if (ThumbMgr* thumbs = ThumbMgr::getInstance())
            image = thumbs->getThumbPath(context->getUserInfoMgr()->getCloudUserId(), info.id, large);
        // Raised here but not lowered, so the fills clear the flag before they choose an icon. A
        // missing thumbnail manager also leads here.
        if (image.empty()) thumbnailPending_ = true;
    }
    if (image.empty()) {
        SkinConfMgr* table = SkinConfMgr::getInstance();
        image = large ? table->getLargeIconByNode(info.type, info.name, info.flags, info.extraType)
                      : table->getSmallIconByNode(info.type, info.name, info.flags, info.extraType);
    }
    // Tested this late, the flag may already be set for a row without an icon control;
    // setThumbnail then answers false.
    if (icon == nullptr) return;
    if (large) {
        // A tile's icon carries the picture as its background; a list row's icon is a button and
        // takes it as the normal image.
        icon->SetBkImage(image.c_str());
    } else if (auto* button = static_cast<CButtonUI*>(icon->GetInterface(L"Button"))) {
        button->SetNormalImage(image.c_str());
    }
    // The tag holds this row as a CMyFileElementUI pointer. Code that reads it must cast back to
    // that same type, and may do so no longer than the row exists.
    icon->SetTag(reinterpret_cast<UINT_PTR>(this));
}

bool CMyFileElementUI::setListIcon(const std::string& key) { return setThumbnail(key, IconForm::Small); }
bool CMyFileElementUI::setNameIcon(const std::string& key) { return setThumbnail(key, IconForm::Large); }

bool CMyFileElementUI::setThumbnail(const std::string& key, IconForm form) {
    const bool large = form == IconForm::Large;
    CControlUI* icon = find(large ? L"myFile_nameIcon" : L"myFile_icon");
    if (!thumbnailPending_ || icon == nullptr) return false;
    UserContext* context = getFileNode().userContext;
    if (context == nullptr) return false;
    // For cloud user 7 and item 42 a tile expects "7_42_1" and a list row "7_42_0", so a notice
    // for the other size does not match.
    const std::string own = decimal(context->getUserInfoMgr()->getCloudUserId()) + "_" +
                            decimal(getFileNode().fileInfo.id) + (large ? "_1" : "_0");
    if (key != own) return false;
    ThumbMgr* thumbs = ThumbMgr::getInstance();
    const std::string shown = thumbs ? thumbs->getShowPath(key) : std::string();
    // The row goes on waiting after this exit, so a later notice with the same key can still
    // succeed.
    if (shown.empty()) return false;
    if (large) {
        icon->SetBkImage(utf8ToWString(shown).c_str());
    } else {
        auto* button = static_cast<CButtonUI*>(icon->GetInterface(L"Button"));
        if (button == nullptr) return false;
        button->SetNormalImage(ansiToWString(shown).c_str());
    }
    icon->SetTag(reinterpret_cast<UINT_PTR>(this));
    // Cleared once the picture is set; a repeated notice then stops at the first test.
    thumbnailPending_ = false;
    return true;
}

// ---- filling ----

void CMyFileElementUI::fillNameAndVersion(bool searchRow, CControlUI* version, CControlUI* name) {
    const FILE_DIR_INFO& info = getFileNode().fileInfo;
    // Three versions give "V3". With one version or none the badge is left as it was.
    if (info.versions > 1) {
        if (version) {
            version->SetText((L"V" + std::to_wstring(info.versions)).c_str());
            version->SetVisible(true);
        }
    }
    const bool infected = isInfected();
    const std::wstring infectedText =
        infected ? processLanguage().getCommonText(L"virusFiles_tooltip_text") : L"";
    // The badge is handled before this exit, so a skin without a name control still gets it.
    if (name == nullptr) return;
    name->SetText(info.name.c_str());
    // The rename edit takes the item's name back from its tooltip when editing starts, so a name
    // that can be renamed keeps the bare name there; the line feed and the virus text only go
    // where nothing is edited (an infected item's name is disabled).
    const std::wstring withInfected = info.name + L"\n" + infectedText;
    name->SetToolTip(searchRow && infected ? withInfected.c_str() : info.name.c_str());
    auto* edit = static_cast<CRichEditUI*>(name->GetInterface(L"RichEdit"));
    if (infected) {
        if (edit) edit->SetTextColor(kInfectedTextColour);
        name->SetEnabled(false);
    } else {
        // A list row that is not infected keeps the text colour it has; a search row gets its own.
        if (edit && searchRow) edit->SetTextColor(kSearchNameColour);
        name->SetEnabled(true);
    }
    if (CControlUI* parent = name->GetParent()) parent->SetToolTip(withInfected.c_str());
}

void CMyFileElementUI::fillListItem(bool showLink) {
    // Kept because showOperations and showStateIcons take no flag of their own.
    showLink_ = showLink;
    // Has to precede chooseIcon, which can set the flag but does not clear it: a wait left from an
    // earlier item would carry over to this one.
    thumbnailPending_ = false;
    const RowControls controls(*this);
    chooseIcon(IconForm::Small, controls[kIcon]);
    fillNameAndVersion(false, controls[kVersion], controls[kListName]);
    const FILE_DIR_INFO& info = getFileNode().fileInfo;
    if (CControlUI* size = controls[kSize]) {
        // A folder shows a dash in place of a size and gets no user data.
        if (info.type == FILE_TYPE_DIR) {
            size->SetText(L"-");
            size->SetFont(kSmallFont);
        } else {
            size->SetText(formatFileSize(info.size).c_str());
            // The text is formatted for reading, while the user data keeps the exact byte count as
            // digits; the time below is stored in the same two ways.
            size->SetUserData(int64ToWString(info.size).c_str());
        }
    }
    if (CControlUI* time = controls[kCtime]) {
        time->SetText(formatTimeText(kTimeFileTime, info.modifiedAt, processLanguage().languageId).c_str());
        time->SetUserData(int64ToWString(info.modifiedAt).c_str());
    }

    StateControls c = stateControlsOf(controls);
    if (c.box == nullptr) return;
    if (c.allEight()) {
        const bool shared = (info.flags & FILE_DIR_INFO::FLAG_SHARE) != 0;
        const bool links = (info.flags & FILE_DIR_INFO::FLAG_SHARELINK) != 0;
        showShareStates(c, shared, links);
        // The open icon itself is not touched in a list fill, yet finishStateBox counts it: if it
        // is visible, the box stays.
        hide(c.openCompanion);
        // Without share and share links the width comes out negative: the skin's width stays.
        const int width = (shared ? 46 : 4) + (links ? 21 : -21) - 1;
        // Shared with links gives 46 + 21 - 1 = 66; shared alone 46 - 21 - 1 = 24; links alone 4 +
        // 21 - 1 = 24; neither gives 4 - 21 - 1 = -18, which is not applied.
        if (width >= 0) c.box->SetFixedWidth(width);
    }
    finishStateBox(c, showLink_, isInfected());
}

void CMyFileElementUI::fillSearchItem(const std::wstring& path, bool showLink) {
    showLink_ = showLink;
    thumbnailPending_ = false;
    const RowControls controls(*this);
    chooseIcon(IconForm::Small, controls[kIcon]);
    fillNameAndVersion(true, controls[kVersion], controls[kListName]);
    const FILE_DIR_INFO& info = getFileNode().fileInfo;
    if (CControlUI* folder = controls[kPath]) {
        folder->SetText(path.c_str());
        folder->SetToolTip(path.c_str());
        folder->SetFont(kSmallFont);
        folder->SetTag(reinterpret_cast<UINT_PTR>(this));
    }

    StateControls c = stateControlsOf(controls);
    if (c.box == nullptr) return;
    if (c.allEight()) {
        const bool shared = (info.flags & FILE_DIR_INFO::FLAG_SHARE) != 0;
        const bool links = (info.flags & FILE_DIR_INFO::FLAG_SHARELINK) != 0;
        showShareStates(c, shared, links);
        // Shown here, unlike in a list row; for an infected item finishStateBox hides it again, so
        // it has to be set before that call.
        c.openCompanion->SetVisible(true);
        // Shared with links gives 31 + 21 + 20 = 72, either one alone 51, neither 30. The result
        // is positive in every case, so it needs no test like the one in fillListItem.
        c.box->SetFixedWidth((shared ? 31 : 10) + (links ? 21 : 0) + 20);
    }
    finishStateBox(c, showLink_, isInfected());
}

void CMyFileElementUI::fillNameArea() {
    // A tile's fill handles neither state icons nor infected styling, and it leaves showLink_
    // alone; the page sets that through setShowLink.
    thumbnailPending_ = false;
    const RowControls controls(*this);
    chooseIcon(IconForm::Large, controls[kNameIcon]);
    const std::wstring& name = getFileNode().fileInfo.name;
    if (CControlUI* label = controls[kName]) {
        label->SetText(name.c_str());
        label->SetToolTip(name.c_str());
    }
    // In the tile's own tooltip carriage returns become spaces; the label above keeps the name as
    // it is.
    SetToolTip(replaceAll(name, L"\r", L" ").c_str());
}

// ---- active and inactive ----

void CMyFileElementUI::restyleVersion(CControlUI* control) {
    // A null control, or one that is not a button, ends the restyling here, so callers may pass
    // whatever the row walk found.
    auto* version = control ? static_cast<CButtonUI*>(control->GetInterface(L"Button")) : nullptr;
    if (version == nullptr) return;
    version->SetTextColor(kVersionActiveTextColour);
    // DuiLib paints a button's state images over its background image, so these are emptied to let
    // the new background show.
    version->SetNormalImage(L"");
    version->SetPushedImage(L"");
    version->SetBkImage(kVersionActiveImage);
}

void CMyFileElementUI::showOperations() {
    SetMouseChildEnabled(true);
    const RowControls controls(*this);
    StateControls c = stateControlsOf(controls);
    // An earlier fill or showStateIcons may have hidden the box for want of visible icons.
    if (c.box) c.box->SetVisible(true);
    if (c.allEight()) {
        hide(c.openCompanion);
        hide(c.shareCompanion);
        hide(c.linkCompanion);
        // Decided from the name; when online opening is not supported, share and link remain as
        // the buttons.
        if (isSupportOnlineOpen(getFileNode().fileInfo.name)) {
            showAsButton(c.open);
        } else {
            hide(c.open);
            hide(c.openCompanion);
        }
        // Share and link appear as buttons whatever the item's flags say; the flags decide again
        // in showStateIcons.
        showAsButton(c.share);
        showAsButton(c.link);
        if (c.box) c.box->SetFixedWidth(69);
        // Must follow the lines that show the buttons, or the link would reappear; the same holds
        // for the infected test below.
        if (!showLink_) hide(c.link);
        if (isInfected()) c.hideSix();
    }
    // The badge is left alone in one case: the skin has a box but not all eight icon controls.
    if (c.allEight() || c.box == nullptr) restyleVersion(controls[kVersion]);
}

void CMyFileElementUI::showStateIcons() {
    const RowControls controls(*this);
    StateControls c = stateControlsOf(controls);
    const FILE_DIR_INFO& info = getFileNode().fileInfo;
    if (c.box && c.allEight()) {
        int width = 10;
        if (info.flags & FILE_DIR_INFO::FLAG_SHARE) {
            width = 31;
            // A shared "disk" keeps the share button that the active row showed.
            if (info.extraType != L"disk") {
                showAsState(c.share);
                hide(c.shareCompanion);
            }
        } else {
            hide(c.share);
            hide(c.shareCompanion);
        }
        if (info.flags & FILE_DIR_INFO::FLAG_SHARELINK) {
            showAsState(c.link);
            hide(c.linkCompanion);
            width += 21;
        } else {
            hide(c.link);
            hide(c.linkCompanion);
        }
        // Comes after the link state was shown from the item's flag, so the page's setting
        // overrides the item's.
        if (!showLink_) hide(c.link);
        hide(c.open);
        hide(c.openCompanion);
        // Shared with links gives 31 + 21 - 1 = 51, either one alone 30. With neither it is 9, but
        // then no icon is left and the box is hidden below.
        c.box->SetFixedWidth(width - 1);
        if (isInfected()) c.hideSix();
        // Has to be last, since it goes by what the steps above left visible.
        if (!c.anyIconVisible()) hide(c.box);
    }
    if (c.allEight() || c.box == nullptr) restyleVersion(controls[kVersion]);
}

// ---- rename ----

int CMyFileElementUI::beginRename() {
    if (auto* item = static_cast<IListItemUI*>(GetInterface(L"ListItem"))) item->Select(true, true);
    // The search by class takes the first rich edit in the row, whatever its name. A row without a
    // manager cannot be searched and gives 0 as well.
    CControlUI* edit = GetManager() ? GetManager()->FindSubControlByClass(this, L"RichEditUI", 0) : nullptr;
    if (edit == nullptr) return 0;
    // Two switches are needed: this one for the edit itself, the next for the row, which otherwise
    // may keep the mouse from its children.
    edit->SetMouseEnabled(true);
    SetMouseChildEnabled(true);
    edit->SetFocus();
    // Editing starts at the top-left corner of the edit control, and the result of startEditAt
    // goes back to the caller.
    const RECT& r = edit->GetPos();
    return startEditAt(r.left, r.top);
}

}  // namespace Vessa
