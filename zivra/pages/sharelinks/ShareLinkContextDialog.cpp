// The link dialog's window and set-up: its controls, the link read for editing (a new link waits
// for the first save), how the controls show the link, the validity presets and the coupling of
// its check boxes. The buttons are in ShareLinkContextActions.cpp.
#include "zivra/pages/sharelinks/ShareLinkContextDialog.h"

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/sharelinks/LinkDialogFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

using namespace DuiLib;

namespace {

const char kModule[] = "ShareLinkDialog";
constexpr int kWarningNotice = 3;
constexpr DWORD kPresetChosen = 0xFF077BFF;
constexpr DWORD kPresetOther = 0xFF666666;
// Runs parallel to kPresetNames and to the member presets: index i means the same preset in all
// three. The table in OnClick pairs the same names and days and has to change with them.
const int kPresetDays[5] = {1, 3, 7, 15, 30};
const wchar_t* const kPresetNames[5] = {L"ShareLinkDialog_time1", L"ShareLinkDialog_time3",
                                        L"ShareLinkDialog_time7", L"ShareLinkDialog_time15",
                                        L"ShareLinkDialog_time30"};

// Gives null both for a missing control and for one that does not offer the interface. The cast
// itself checks nothing, so T must be the class that interfaceName stands for.
template <typename T>
T* controlAs(CPaintManagerUI& manager, const wchar_t* name, const wchar_t* interfaceName) {
    CControlUI* found = manager.FindControl(name);
    return found != nullptr ? static_cast<T*>(found->GetInterface(interfaceName)) : nullptr;
}

// For controls that the skin may leave out; findControls guarantees the others.
void setVisible(CControlUI* control, bool visible) {
    if (control != nullptr) control->SetVisible(visible);
}

// A box already in the wanted state is left untouched.
void tick(COptionUI* box, bool on) {
    if (box != nullptr && box->IsSelected() != on) box->Selected(on, false);
}

}  // namespace

// Server times are UTC file times held in one 64-bit number, in units of 100 ns. At two hours
// ahead of UTC, 10:00 local becomes 08:00. The output is written only on success, so a caller's
// preset -1 survives a failure.
bool localToServerTime(const SYSTEMTIME& local, int64_t& server) {
    FILETIME wall{};
    FILETIME utc{};
    if (!SystemTimeToFileTime(&local, &wall) || !LocalFileTimeToFileTime(&wall, &utc)) return false;
    server = static_cast<int64_t>(zplat::fileTimeToUInt64(utc));
    return true;
}

// The reverse of localToServerTime. A negative value means a time that is not set, and the cast to
// unsigned would turn it into a huge one, so it is refused first.
bool serverToLocalTime(int64_t server, SYSTEMTIME& local) {
    if (server < 0) return false;
    const FILETIME utc = zplat::uint64ToFileTime(static_cast<uint64_t>(server));
    FILETIME wall{};
    return FileTimeToLocalFileTime(&utc, &wall) && FileTimeToSystemTime(&wall, &local);
}

// Notifications not listed here go on to the map of WindowImplBase.
DUI_BEGIN_MESSAGE_MAP(ShareLinkContextDialog, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, ShareLinkContextDialog::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, ShareLinkContextDialog::onSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, ShareLinkContextDialog::onItemSelect)
DUI_ON_MSGTYPE(DUI_MSGTYPE_TEXTCHANGED, ShareLinkContextDialog::onTextChanged)
DUI_END_MESSAGE_MAP()

ShareLinkContextDialog::ShareLinkContextDialog(UserContext* context, const UIFileNode* linkedItem, HWND owner)
    : approvalFlow(false),
      result(ShareLinkClosed),
      titleLabel(nullptr),
      urlEdit(nullptr),
      codeEdit(nullptr),
      emailEdit(nullptr),
      timeBox(nullptr),
      previewBox(nullptr),
      downloadBox(nullptr),
      uploadBox(nullptr),
      useCodeBox(nullptr),
      dynamicCodeBox(nullptr),
      switchLayout(nullptr),
      codeLayout(nullptr),
      emailLayout(nullptr),
      timeLayout(nullptr),
      startPicker(nullptr),
      stopPicker(nullptr),
      refreshButton(nullptr),
      refreshContainer(nullptr),
      limitLayout(nullptr),
      limitEdit(nullptr),
      limitTitle(nullptr),
      limitNumber(nullptr),
      applyLayout(nullptr),
      applyCombo(nullptr),
      itemNameLabel(nullptr),
      codeHint(nullptr),
      presets{},
      userContext(context),
      ownerWindow(owner),
      notices(nullptr),
      committed(false),
      linkOnServer(false),
      createdHere(false),
      batch(false) {
    // The item is copied, so the caller's object need not outlive the constructor. A null pointer
    // leaves the default item.
    if (linkedItem != nullptr) item = *linkedItem;
}

// Builds on the single-item constructor without an item. The link's node ids and the name on show
// then come from batchItems.
ShareLinkContextDialog::ShareLinkContextDialog(UserContext* context, const std::vector<UIFileNode>& items,
                                               HWND owner)
    : ShareLinkContextDialog(context, static_cast<const UIFileNode*>(nullptr), owner) {
    batch = true;
    batchItems = items;
}

// Only the notice manager is owned here. The control pointers belong to the window's control tree
// and must not be deleted.
ShareLinkContextDialog::~ShareLinkContextDialog() {
    delete notices;
    notices = nullptr;
    flowNames.clear();
    flows.clear();
    batchItems.clear();
}

LPCTSTR ShareLinkContextDialog::GetWindowClassName() const { return L"ShareLinkDialog"; }
CDuiString ShareLinkContextDialog::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString ShareLinkContextDialog::GetSkinFile() { return L"ShareLinkContextDialog.xml"; }
// Lets the skin's XML use control classes that DuiLib itself does not know.
CControlUI* ShareLinkContextDialog::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

// Marked as handled every time, so the base class does not do its own hit test.
LRESULT ShareLinkContextDialog::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    return linkDialogHitTest(GetHWND(), m_PaintManager, lParam);
}

// Swallows this one command so that the dialog cannot be maximised that way; the rest goes to the
// base class.
LRESULT ShareLinkContextDialog::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (wParam == kCaptionMaximise) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

// ---- set-up ----

void ShareLinkContextDialog::InitWindow() {
    // On failure findControls has already asked the window to close. Once it succeeds, the
    // required controls can be used without null checks.
    if (!findControls()) return;
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    if (shares == nullptr) return;
    // Must come before fillFromLink, which reads complexLinkAccessCode to decide about generated
    // codes. A failure is only logged and the set-up goes on.
    const int configResult = shares->getServerConfig(serverConfig);
    if (configResult != 0) {
        CLogAssist::WriteLog("Vessa::ShareLinkContextDialog::InitWindow", __LINE__, kModule, loglevel::kError,
                             configResult, "getServerConfig failed.");
    }
    // A link code means that an existing link is edited. The constructors do not set it, so it has
    // to be in place before the window is created.
    if (!linkCode.empty()) {
        // Set before the read, so that closing the dialog at any point leaves the existing link
        // alone.
        committed = true;
        const int read = shares->getShareLink(linkNodeId(), zplat::wideToUtf8(linkCode), link);
        if (isLinkGone(read)) {
            showNotice(kWarningNotice, 1, L"msg_share_link_expired");
            Close(1);
            return;
        }
        // After any other read error linkOnServer stays false; together with the link code, that
        // makes saveLink refuse to save.
        if (read == 0) {
            linkOnServer = true;
            fillFromLink();
        }
        return;
    }
    // A new link: nothing goes to the server before the first save, so the controls show the
    // settings a new link starts with.
    committed = false;
    // The role viewer ticks preview and download. Times of 0 leave the validity box as it is and
    // the end empty, and a limit of 0 leaves the limit field empty.
    link = ShareLinkNode();
    link.role = "viewer";
    link.accessCodeMode = "static";
    link.effectiveAt = 0;
    link.expireAt = 0;
    link.downLoadTimes = 0;
    fillFromLink();
}

// Looks up the controls by their names in the skin and puts them into their starting state. If a
// required one is missing, it closes the window and returns false.
bool ShareLinkContextDialog::findControls() {
    // Made once and before the controls are looked up, because showNotice stays silent without it.
    if (notices == nullptr) notices = new NoticeMgr(ownerWindow, nullptr);
    CPaintManagerUI& pm = m_PaintManager;
    titleLabel = controlAs<CLabelUI>(pm, L"ShareLinkDialog_LabelTitle", L"Label");
    urlEdit = controlAs<CEditUI>(pm, L"ShareLinkDialog_EditUrl", L"Edit");
    // CSearchTxtUI fields are found by dynamic_cast, which gives null for a control of another
    // class, so the check below catches that too.
    codeEdit = dynamic_cast<CSearchTxtUI*>(pm.FindControl(L"ShareLinkDialog_EditCode"));
    emailEdit = dynamic_cast<CSearchTxtUI*>(pm.FindControl(L"ShareLinkDialog_EditEmail"));
    timeBox = controlAs<COptionUI>(pm, L"ShareLinkDialog_Checktime", L"Option");
    previewBox = controlAs<COptionUI>(pm, L"ShareLinkDialog_CheckPreview", L"Option");
    downloadBox = controlAs<COptionUI>(pm, L"ShareLinkDialog_CheckDownload", L"Option");
    uploadBox = controlAs<COptionUI>(pm, L"ShareLinkDialog_CheckUpload", L"Option");
    useCodeBox = controlAs<COptionUI>(pm, L"ShareLinkDialog_CheckUseCode", L"Option");
    dynamicCodeBox = controlAs<COptionUI>(pm, L"ShareLinkDialog_CheckDynamicCode", L"Option");
    switchLayout = pm.FindControl(L"ShareLinkDialog_LayoutSwitch");
    codeLayout = pm.FindControl(L"ShareLinkDialog_LayoutCode");
    emailLayout = pm.FindControl(L"ShareLinkDialog_LayoutEmail");
    timeLayout = pm.FindControl(L"ShareLinkDialog_LayoutTime");
    startPicker = controlAs<CDateTimeUI>(pm, L"ShareLinkDialog_StartDateTime", L"DateTime");
    stopPicker = controlAs<CDateTimeUI>(pm, L"ShareLinkDialog_StopDateTime", L"DateTime");
    refreshButton = pm.FindControl(L"ShareLinkDialog_BtnRefresh");
    refreshContainer = pm.FindControl(L"ShareLinkDialog_ctlRefresh");
    limitLayout = pm.FindControl(L"ShareLinkDialog_LayoutDoloadLimt");
    limitEdit = dynamic_cast<CSearchTxtUI*>(pm.FindControl(L"ShareLinkDialog_EditDownCounts"));
    limitTitle = pm.FindControl(L"ShareLinkDialog_label_LimitTitle");
    limitNumber = pm.FindControl(L"ShareLinkDialog_label_LimitNum");
    applyLayout = pm.FindControl(L"ShareLinkDialog_Layoutapply");
    applyCombo = controlAs<CComboUI>(pm, L"ShareLinkDialog_applycombo", L"Combo");
    itemNameLabel = pm.FindControl(L"ShareLinkDialog_Select");
    codeHint = pm.FindControl(L"label_input_code");
    // The lookup goes on after a missing preset, so each entry of the array is set either way.
    bool allPresets = true;
    for (int i = 0; i < 5; ++i) {
        presets[i] = pm.FindControl(kPresetNames[i]);
        allPresets = allPresets && presets[i] != nullptr;
    }
    // itemNameLabel and codeHint are left out of this test on purpose of their use: both are
    // optional and are checked for null where they are needed.
    if (titleLabel == nullptr || urlEdit == nullptr || codeEdit == nullptr || emailEdit == nullptr ||
        timeBox == nullptr || previewBox == nullptr || downloadBox == nullptr || uploadBox == nullptr ||
        useCodeBox == nullptr || dynamicCodeBox == nullptr || switchLayout == nullptr ||
        codeLayout == nullptr || emailLayout == nullptr || timeLayout == nullptr || startPicker == nullptr ||
        stopPicker == nullptr || refreshButton == nullptr || refreshContainer == nullptr ||
        limitLayout == nullptr || limitEdit == nullptr || limitTitle == nullptr || limitNumber == nullptr ||
        applyLayout == nullptr || applyCombo == nullptr || !allPresets) {
        Close(1);
        return false;
    }
    codeEdit->placeholder.clear();
    codeEdit->resetSearchText();
    emailEdit->placeholder.clear();
    emailEdit->resetSearchText();
    limitEdit->placeholder = processLanguage().getCommonText(L"myShareLink_downloadDefault_text");
    limitEdit->SetNumberOnly(true);
    // Eleven digits are well within the eighteen that decimalOf accepts, so a typed limit is not
    // turned into 0 for its length.
    limitEdit->SetMaxChar(11);
    limitEdit->resetSearchText();
    // Both start hidden; fillFromLink and onSelectChanged show the one that fits the kind of code.
    codeLayout->SetVisible(false);
    emailLayout->SetVisible(false);
    const int language = processLanguage().languageId;
    for (CDateTimeUI* picker : {startPicker, stopPicker}) {
        picker->SetDataType(true);
        picker->SetLanguageType(language == 2052 ? 0 : 1);
    }
    // The labels are switched on only for a number above 0; a missing setting gives 0 and leaves
    // them as the skin has them.
    const int hint = getUserConfigValue<int>(L"SETTINGS", L"NoPermNumber", 0);
    if (hint > 0) {
        limitTitle->SetVisible(true);
        limitNumber->SetVisible(true);
        limitNumber->SetText(std::to_wstring(hint).c_str());
    }
    return true;
}

// Shows link in the controls, for an edited link as well as for a new one with its starting
// values. It needs the controls and the server's settings, so InitWindow calls it last.
void ShareLinkContextDialog::fillFromLink() {
    urlEdit->SetText(zplat::utf8ToWide(link.url).c_str());
    codeEdit->SetReadOnly(false);
    const bool generated = serverConfig.complexLinkAccessCode;
    refreshButton->SetVisible(generated);
    refreshContainer->SetVisible(generated);
    // A random code is put in first and a stored one replaces it further down. For a link without
    // a code it waits in the field, and saveLink drops it if the code box stays off.
    if (generated) {
        setVisible(codeHint, false);
        refreshAccessCode();
    }
    if (itemNameLabel != nullptr) {
        if (!batch) {
            itemNameLabel->SetText(item.fileInfo.name.c_str());
        } else if (!batchItems.empty()) {
            // The label's own text from the skin is kept behind the first item's name. It is read
            // from the label itself, so a second run would put the name in front twice.
            const std::wstring own = itemNameLabel->GetText().GetData();
            itemNameLabel->SetText((batchItems.front().fileInfo.name + own).c_str());
        }
    }
    if (!link.plainAccessCode.empty()) {
        tick(useCodeBox, true);
        dynamicCodeBox->SetEnabled(true);
        switchLayout->SetVisible(true);
        codeLayout->SetVisible(true);
        codeEdit->setSearchText(zplat::utf8ToWide(link.plainAccessCode));
        if (codeEdit->GetText().IsEmpty() && !committed && generated) refreshAccessCode();
    }
    // Comes after the block for a fixed code, so for a mail link the address field is shown and
    // the code field is hidden.
    if (link.accessCodeMode == "mail") {
        tick(useCodeBox, true);
        tick(dynamicCodeBox, true);
        dynamicCodeBox->SetEnabled(true);
        switchLayout->SetVisible(true);
        codeLayout->SetVisible(false);
        emailLayout->SetVisible(true);
        std::wstring addresses;
        for (const std::string& identity : link.identities) addresses += zplat::utf8ToWide(identity);
        emailEdit->setSearchText(addresses);
    }
    // Neither kind of code was found, so the switch between them makes no sense until the code box
    // is ticked.
    if (!useCodeBox->IsSelected()) {
        dynamicCodeBox->SetEnabled(false);
        switchLayout->SetVisible(false);
    }
    // A batch offers 1 and 3 days, a single item 1, 7, 15 and 30.
    for (int i = 0; i < 5; ++i) {
        const int days = kPresetDays[i];
        presets[i]->SetVisible(batch ? (days == 1 || days == 3) : days != 3);
    }
    uploadBox->SetVisible(!batch);
    if (link.effectiveAt > 0 && link.expireAt > 0) {
        tick(timeBox, true);
        timeLayout->SetVisible(true);
        const int64_t span = link.expireAt - link.effectiveAt;
        // A span of exactly 7 days leaves no remainder and marks the 7-day preset. One of 36 hours
        // leaves half a day, so 0 is passed, which matches no preset and marks none.
        highlightPreset(span % kFileTimeDay == 0 ? static_cast<int>(span / kFileTimeDay) : 0);
        SYSTEMTIME local{};
        // If the conversion fails, the picker keeps what it shows.
        if (serverToLocalTime(link.effectiveAt, local)) startPicker->SetTime(&local);
        if (serverToLocalTime(link.expireAt, local)) stopPicker->SetTime(&local);
    } else {
        showTimeLayout();
        // A link without an end starts with no end chosen, so saving it keeps it without one.
        if (link.expireAt <= 0) stopPicker->SetText(L"");
    }
    struct RoleBoxes {
        const char* role;
        bool preview, download, upload;
    };
    // The reverse of the role choice in saveLink. A role that is not in the table leaves the three
    // boxes as they are.
    static const RoleBoxes kRoles[] = {{"previewer", true, false, false},
                                       {"viewer", true, true, false},
                                       {"uploader", false, false, true},
                                       {"uploadAndView", true, true, true}};
    for (const RoleBoxes& r : kRoles) {
        if (link.role != r.role) continue;
        tick(previewBox, r.preview);
        tick(downloadBox, r.download);
        tick(uploadBox, r.upload);
    }
    // Only items of this type get the download limit, and only outside a batch; they cannot be
    // uploaded to, so that box is hidden.
    if (item.fileInfo.type == 1) {
        limitLayout->SetVisible(!batch);
        uploadBox->SetVisible(false);
        // 0 is shown as an empty field, which decimalOf reads back as 0.
        limitEdit->setSearchText(link.downLoadTimes != 0 ? std::to_wstring(link.downLoadTimes)
                                                         : std::wstring());
    } else {
        limitLayout->SetVisible(false);
        uploadBox->SetVisible(true);
    }
    // The constructor sets this to false, so the flows are loaded only if it has been switched on
    // before the window is set up.
    if (approvalFlow) {
        if (!link.approvalNo.empty()) applyLayout->SetVisible(true);
        ShareResMgr* shares = userContext->getShareResMgr();
        flows.clear();
        if (shares != nullptr && shares->getLinkapply(item.fileInfo.ownedBy, flows, 0) >= 0 &&
            !flows.empty()) {
            applyLayout->SetVisible(true);
            // Rebuilt in the order of flows, so the same index means the same flow in both lists;
            // fillFlowCombo depends on that.
            flowNames.clear();
            // The server sends the names as UTF-8.
            for (const ApplyList& flow : flows) flowNames.push_back(zplat::utf8ToWide(flow.name));
            fillFlowCombo();
        }
    }
}

// Adds one row for each name, in order, because saveLink uses the row number as an index into
// flowNames.
void ShareLinkContextDialog::fillFlowCombo() {
    applyCombo->RemoveAll();
    int chosen = -1;
    for (size_t i = 0; i < flowNames.size(); ++i) {
        // The combo takes over the entry with Add and deletes it with its other rows, so it is not
        // freed here.
        auto* entry = new CListLabelElementUI;
        entry->SetText(flowNames[i].c_str());
        applyCombo->Add(entry);
        // An edited link's flow is chosen again.
        if (chosen < 0 && !link.approvalNo.empty() && i < flows.size() && flows[i].no == link.approvalNo)
            chosen = static_cast<int>(i);
    }
    // Done after the loop, when all the rows exist. If no flow matches, nothing is selected and
    // saveLink asks for a choice while the layout is shown.
    if (chosen >= 0) applyCombo->SelectItem(chosen, false, false);
}

// Recolours all five on each call, so an earlier mark goes away by itself; 0 clears them all. A
// preset that is not a label is skipped.
void ShareLinkContextDialog::highlightPreset(int days) {
    for (int i = 0; i < 5; ++i) {
        if (auto* label = static_cast<CLabelUI*>(presets[i]->GetInterface(L"Label")))
            label->SetTextColor(kPresetDays[i] == days ? kPresetChosen : kPresetOther);
    }
}

// Sets the start to now and the end the given number of days later. Nothing is saved here;
// saveLink reads both pickers.
void ShareLinkContextDialog::applyPreset(int days) {
    highlightPreset(days);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    startPicker->SetTime(&now);
    FILETIME utcNow{};
    GetSystemTimeAsFileTime(&utcNow);
    SYSTEMTIME stop{};
    // The days are added to the UTC file time as one number, so the ends of months and years need
    // no care; only the sum is turned into local time.
    if (!serverToLocalTime(static_cast<int64_t>(zplat::fileTimeToUInt64(utcNow)) + days * kFileTimeDay,
                           stop)) {
        // The start is already set at this point; only the end keeps its old value.
        showNotice(kWarningNotice, 0, L"msg_share_get_timezone_failed");
        return;
    }
    stopPicker->SetTime(&stop);
}

// Overwrites whatever the field holds. It does not check codeEdit, so OnClick does that before
// calling it.
void ShareLinkContextDialog::refreshAccessCode() { codeEdit->setSearchText(generateRandomString()); }

void ShareLinkContextDialog::showTimeLayout() { timeLayout->SetVisible(timeBox->IsSelected()); }

// ---- check-box coupling ----

void ShareLinkContextDialog::onSelectChanged(TNotifyUI& msg) {
    if (timeBox == nullptr || msg.pSender == nullptr) return;
    CControlUI* sender = msg.pSender;
    if (sender == useCodeBox) {
        if (useCodeBox->IsSelected()) {
            emailLayout->SetVisible(false);
            codeLayout->SetVisible(true);
            dynamicCodeBox->SetEnabled(true);
            switchLayout->SetVisible(true);
        } else {
            // Unticked together with the code box, so ticking that again starts with a fixed code,
            // for which the branch above shows the code field.
            tick(dynamicCodeBox, false);
            dynamicCodeBox->SetEnabled(false);
            switchLayout->SetVisible(false);
            codeLayout->SetVisible(false);
            emailLayout->SetVisible(false);
        }
    } else if (sender == dynamicCodeBox) {
        // The code field and the address field take turns; only one of them is shown.
        codeLayout->SetVisible(!dynamicCodeBox->IsSelected());
        emailLayout->SetVisible(dynamicCodeBox->IsSelected());
    } else if (sender == previewBox) {
        // With upload on, preview and download change together, because no role has upload with
        // just one of them. With upload off, download needs preview: unticking preview on a viewer
        // link clears download too, and saveLink then asks for at least one right.
        if (uploadBox->IsSelected())
            tick(downloadBox, previewBox->IsSelected());
        else if (!previewBox->IsSelected())
            tick(downloadBox, false);
    } else if (sender == downloadBox) {
        // The same rule from the other side: without upload, ticking download brings preview
        // along, while unticking it leaves preview, which gives previewer.
        if (uploadBox->IsSelected())
            tick(previewBox, downloadBox->IsSelected());
        else if (downloadBox->IsSelected())
            tick(previewBox, true);
    } else if (sender == uploadBox) {
        // Upload added to preview alone would match no role exactly, so download joins them. With
        // both off, upload stays alone and gives uploader.
        if (uploadBox->IsSelected() && previewBox->IsSelected()) tick(downloadBox, true);
    } else if (sender == timeBox) {
        showTimeLayout();
    }
}

// Does not look at the sender; it only brings the time layout back in line with its box.
void ShareLinkContextDialog::onItemSelect(TNotifyUI&) {
    if (timeBox != nullptr) showTimeLayout();
}

void ShareLinkContextDialog::onTextChanged(TNotifyUI& msg) {
    if (limitEdit == nullptr || msg.pSender != limitEdit) return;
    // A lone 0 means no limit and is shown as an empty field. "10" is not affected, since the
    // whole text is compared, and the emptied text no longer matches, so a further change event
    // ends here.
    if (limitEdit->GetText() == L"0") limitEdit->setSearchText(L"");
}

}  // namespace Vessa
