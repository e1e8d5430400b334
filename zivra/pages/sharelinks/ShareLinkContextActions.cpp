// The link dialog's buttons: the check and save of its settings (a new link is created here, with
// the first save), copying the link's text, sending it by mail, and leaving the dialog.
#include <cwctype>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/text/Text.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/sharelinks/LinkDialogFrame.h"
#include "zivra/pages/sharelinks/SendShareLinkDialog.h"
#include "zivra/pages/sharelinks/ShareLinkContextDialog.h"
#include "zivra/pages/sharelinks/ShareLinkText.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

using namespace DuiLib;

namespace {

const char kModule[] = "ShareLinkDialog";
constexpr int kSuccessNotice = 0;
constexpr int kWarningNotice = 3;
constexpr int kFailureNotice = 4;
// Result of the two add calls that closes the dialog; any other failure to create a link leaves it
// open for another try.
constexpr int kTooManyLinks = -1008;

// Compares without regard to case. The lengths are checked first, so the loop can index both
// strings with the same i.
bool sameName(const CDuiString& name, const wchar_t* wanted) {
    const std::wstring a = name.GetData();
    const std::wstring b = wanted;
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

// Works on single UTF-8 bytes. Those of a character outside ASCII are 0x80 or above and so fall
// outside all three ranges, whatever the locale.
bool isAsciiLetterOrDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The decimal value of the text; 0 for a text that is no number.
int64_t decimalOf(const std::wstring& text) {
    // Eighteen digits stay below 10^18 and fit an int64_t, which spares the loop an overflow
    // check.
    if (text.empty() || text.size() > 18) return 0;
    int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return 0;
        // "250" runs through 2, 25 and 250; a single sign, space or letter makes the whole text
        // count as 0.
        value = value * 10 + (c - L'0');
    }
    return value;
}

}  // namespace

// A single item's node is known from the start. A batch link's node comes with the link from the
// server, so for a batch this holds only once link has been filled from there.
int64_t ShareLinkContextDialog::linkNodeId() const { return batch ? link.nodeId : item.fileInfo.id; }

// Does nothing before findControls has made the notice manager. The key names a message text; it
// is not the text itself.
void ShareLinkContextDialog::showNotice(int type, int showMode, const std::wstring& key) {
    if (notices != nullptr) notices->showNotice(0, type, showMode, false, false, false, L"", key);
}

// Finds the pressed button by its control name. The result is set before Close, and a save that
// fails a check leaves the dialog open so the user can correct the settings.
void ShareLinkContextDialog::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (sameName(name, L"closebtn")) {
        result = ShareLinkClosed;
        if (!committed) deleteCreatedLink();
        Close(1);
    } else if (sameName(name, L"ShareLinkDialog_cancel")) {
        result = ShareLinkCancelled;
        if (!committed) deleteCreatedLink();
        Close(1);
    } else if (sameName(name, L"ShareLinkDialog_finish")) {
        // Passing true makes saveLink also mail the link when the code is sent by mail; copying
        // and sending pass false.
        if (saveLink(true) == 0) {
            result = batch ? ShareLinkClosed : ShareLinkSaved;
            Close(1);
        }
    } else if (sameName(name, L"ShareLinkDialog_copylink")) {
        // The save comes first because a new link has no address until the server has made it.
        if (saveLink(false) == 0) {
            copyLink();
            result = ShareLinkSaved;
            // The user may now have passed the address on, so closing or cancelling later must not
            // delete the link.
            committed = true;
        }
    } else if (sameName(name, L"ShareLinkDialog_sendlink")) {
        if (saveLink(false) == 0) {
            result = ShareLinkSaved;
            openSendDialog();
        }
    } else if (sameName(name, L"ShareLinkDialog_BtnRefresh")) {
        if (codeEdit != nullptr) refreshAccessCode();
    }
    // The presets count only while the validity box is ticked; their names match none of the
    // buttons handled above.
    if (timeBox == nullptr || !timeBox->IsSelected()) return;
    static const struct {
        const wchar_t* name;
        int days;
    } kPresets[] = {{L"ShareLinkDialog_time1", 1},
                    {L"ShareLinkDialog_time3", 3},
                    {L"ShareLinkDialog_time7", 7},
                    {L"ShareLinkDialog_time15", 15},
                    {L"ShareLinkDialog_time30", 30}};
    for (const auto& preset : kPresets) {
        if (sameName(name, preset.name)) applyPreset(preset.days);
    }
}

// ---- save ----

int ShareLinkContextDialog::saveLink(bool finishing) {
    // Returns 0 only when the server has taken the settings. The checks of the input come before
    // the first server call, so a refused entry changes nothing there.
    if (previewBox == nullptr || downloadBox == nullptr || uploadBox == nullptr || urlEdit == nullptr ||
        codeEdit == nullptr || useCodeBox == nullptr || dynamicCodeBox == nullptr)
        return -1;
    const bool preview = previewBox->IsSelected();
    const bool download = downloadBox->IsSelected();
    const bool upload = uploadBox->IsSelected();
    if (!preview && !download && !upload) {
        showNotice(kWarningNotice, 0, L"msg_share_select_authority_of_sharelink_user");
        return -1;
    }
    // Upload with preview or download gives uploadAndView, upload alone uploader; without upload,
    // download gives viewer and preview alone previewer. The table in fillFromLink turns the role
    // back into ticks and must be kept in step.
    std::string role;
    if (upload)
        role = preview || download ? "uploadAndView" : "uploader";
    else
        role = download ? "viewer" : "previewer";
    // A link that was to be edited but could not be read is never replaced by a new one.
    if (!linkOnServer && !linkCode.empty()) return -1;

    std::wstring code = codeEdit->GetText().GetData();
    // With the code box off, an old or generated code may still stand in the field; clearing it
    // here keeps it out of the request.
    if (!useCodeBox->IsSelected()) {
        if (dynamicCodeBox->IsSelected()) dynamicCodeBox->Selected(false, false);
        code.clear();
    }
    // Read only now, because the block above may just have unticked the box.
    const bool dynamic = dynamicCodeBox->IsSelected();
    // The field's prompt text counts as no code, just like an empty field.
    if (useCodeBox->IsSelected() && !dynamic &&
        (code.empty() || code == processLanguage().getCommonText(L"comment_inputcode"))) {
        showNotice(kWarningNotice, 0, L"msg_share_code_not_null");
        return -1;
    }
    // An empty code passes, since the loop then has nothing to look at; that is the case of a link
    // without a code. "Ab12" passes too, "Ab-1" is refused.
    if (!serverConfig.complexLinkAccessCode && !dynamic) {
        for (unsigned char c : zplat::wideToUtf8(code)) {
            if (!isAsciiLetterOrDigit(c)) {
                showNotice(kWarningNotice, 0, L"msg_share_set_error_text");
                return -1;
            }
        }
    }
    std::wstring address;
    if (dynamic) {
        address = trimString(emailEdit->GetText().GetData());
        // A semicolon is accepted here only as the last character: in "x;" it stands at 1 and 1 +
        // 1 equals the size 2, while "x;y" has size 3 and is refused.
        const std::wstring::size_type semicolon = address.find(L';');
        if (semicolon != std::wstring::npos && semicolon + 1 != address.size()) {
            showNotice(kFailureNotice, 0, L"msg_share_mail_only_one_email_address");
            return -1;
        }
        if (!isValidMailAddress(address)) {
            showNotice(kFailureNotice, 0, L"msg_share_mail_is_invalid");
            return -1;
        }
    }

    ShareLinkNodeEx request;
    // -1 stands for a time that is not set. Both stay so when the validity box is off, and
    // expireAt alone when no end is chosen.
    request.effectiveAt = -1;
    request.expireAt = -1;
    if (timeBox->IsSelected()) {
        if (startPicker->GetText().IsEmpty()) {
            showNotice(kFailureNotice, 0, L"msg_share_set_time_error_c");
            return -1;
        }
        SYSTEMTIME start = startPicker->GetTime();
        // Start and end get the same milliseconds, so two equal times on screen compare as equal,
        // and an end whole days later gives a span that fillFromLink can match to a preset.
        start.wMilliseconds = 5;
        // A validity the user asked for is never saved as none: without the zone's rules the save
        // is refused.
        if (!localToServerTime(start, request.effectiveAt)) {
            showNotice(kWarningNotice, 0, L"msg_share_get_timezone_failed");
            return -1;
        }
        if (!stopPicker->GetText().IsEmpty()) {
            SYSTEMTIME stop = stopPicker->GetTime();
            stop.wMilliseconds = 5;
            if (!localToServerTime(stop, request.expireAt)) {
                showNotice(kWarningNotice, 0, L"msg_share_get_timezone_failed");
                return -1;
            }
            // An end equal to the start passes; only an earlier one is refused.
            if (request.expireAt < request.effectiveAt) {
                showNotice(kFailureNotice, 0, L"msg_share_set_time_error_b");
                return -1;
            }
        }
    }
    // A request carries either the one mail address or the plain code, which may be empty, but not
    // both.
    if (dynamic) {
        request.accessCodeMode = "mail";
        request.identities.push_back(zplat::wideToUtf8(address));
    } else {
        request.accessCodeMode = "static";
        request.plainAccessCode = zplat::wideToUtf8(code);
    }
    // The flow is asked for only while its layout is shown; GetCurSel is negative when nothing is
    // chosen.
    if (applyLayout->IsVisible()) {
        const int chosen = applyCombo->GetCurSel();
        if (chosen < 0) {
            showNotice(kFailureNotice, 0, L"msg_share_flow_not_null");
            return -1;
        }
        // The rows were added in the order of flowNames, so the chosen row is an index into it;
        // the name then leads to the flow's number.
        if (static_cast<size_t>(chosen) < flowNames.size()) {
            for (const ApplyList& flow : flows) {
                if (zplat::utf8ToWide(flow.name) == flowNames[static_cast<size_t>(chosen)]) {
                    request.approvalNo = flow.no;
                    break;
                }
            }
        }
    }
    // An empty field gives 0, and fillFromLink shows 0 as an empty field again.
    request.downLoadTimes = decimalOf(limitEdit->GetText().GetData());
    request.role = role;

    // createWithSettings and openSendDialog use userContext without a null check of their own;
    // they run only after this one has passed.
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    if (shares == nullptr) return -1;
    // The first successful save sets linkOnServer, so copying and then finishing creates one link
    // and changes it the second time.
    if (!linkOnServer) {
        if (!createWithSettings(request)) return -1;
    } else {
        ShareLinkNode saved;
        // The answer goes to a separate object, so link keeps its last good state if the change
        // fails.
        const int changed = shares->modifyShareLink(linkNodeId(), link.id, request, saved);
        if (changed != 0) {
            CLogAssist::WriteLog("Vessa::ShareLinkContextDialog::saveLink", __LINE__, kModule,
                                 loglevel::kError, changed, "modifyShareLink failed.");
            return -1;
        }
        link = saved;
    }
    // copyLink and the mail below take the address from this field, so it must be set before
    // either runs.
    urlEdit->SetText(zplat::utf8ToWide(link.url).c_str());

    if (finishing && dynamic) {
        EmailNode mail;
        mail.type = "link";
        mail.params.message.clear();
        mail.params.nodeName = batch ? std::string() : zplat::wideToUtf8(item.fileInfo.name);
        UserInfoMgr* users = userContext->getUserInfoMgr();
        mail.params.sender = users != nullptr ? zplat::wideToUtf8(users->getDisplayName()) : std::string();
        mail.params.plainAccessCode = request.plainAccessCode;
        mail.params.linkUrl = zplat::wideToUtf8(urlEdit->GetText().GetData());
        // The times are those the server returned with the saved link, not those of the request.
        mail.params.start = link.effectiveAt;
        mail.params.end = link.expireAt;
        for (const std::string& identity : request.identities) {
            mail.email = identity;
            shares->sendEmail(mail);
        }
    }
    return 0;
}

// Creates the link and then changes it to the request in a second call. Only when both succeed
// does it fill link and return true; on failure the caller's link and flags stay as they were.
bool ShareLinkContextDialog::createWithSettings(const ShareLinkNodeEx& request) {
    ShareResMgr* shares = userContext->getShareResMgr();
    ShareLinkNode created;
    int made;
    if (!batch) {
        made = shares->addShareLink(item.fileInfo.id, "static", created);
    } else {
        // The ids go to the server as one comma-separated text: 12 and 15 become "12,15". The
        // first item's owner stands for the whole batch.
        std::wstring ids;
        for (const UIFileNode& node : batchItems) {
            if (!ids.empty()) ids += L",";
            ids += std::to_wstring(node.fileInfo.id);
        }
        const int64_t owner = batchItems.empty() ? -1 : batchItems.front().fileInfo.ownedBy;
        made = shares->batchAddShareLink(ids, owner, "static", created);
    }
    if (made == kTooManyLinks) {
        showNotice(kWarningNotice, 0, L"msg_share_share_too_much");
        Close(1);
        return false;
    }
    if (made != 0) {
        CLogAssist::WriteLog("Vessa::ShareLinkContextDialog::saveLink", __LINE__, kModule, loglevel::kError,
                             made, "creating the link failed.");
        showNotice(kFailureNotice, 0, L"msg_share_link_create_failed");
        return false;
    }
    // The new link takes the dialog's settings at once; one that cannot is taken away again, so
    // no link with the server's defaults stays public.
    const int64_t nodeId = batch ? created.nodeId : item.fileInfo.id;
    // linkNodeId() cannot serve a batch here, because link is not filled until the settings have
    // been taken.
    ShareLinkNode saved;
    const int changed = shares->modifyShareLink(nodeId, created.id, request, saved);
    if (changed != 0) {
        CLogAssist::WriteLog("Vessa::ShareLinkContextDialog::saveLink", __LINE__, kModule, loglevel::kError,
                             changed, "the new link did not take its settings; it is deleted.");
        if (!batch)
            shares->delShareLink(item.fileInfo.id, created.id, "");
        else
            shares->batchDelShareLink(created.nodeId, batchItems.front().fileInfo.ownedBy, created.id, "");
        showNotice(kFailureNotice, 0, L"msg_share_link_create_failed");
        return false;
    }
    // These three belong together: linkOnServer turns the next save into a change, and createdHere
    // lets deleteCreatedLink take the link away again.
    link = saved;
    linkOnServer = true;
    createdHere = true;
    return true;
}

// ---- copy, send, back out ----

void ShareLinkContextDialog::copyLink() {
    const std::wstring address = urlEdit->GetText().GetData();
    const std::wstring code = codeEdit->GetText().GetData();
    // Only a fixed code in use goes into the copied text; with a mailed code or none, linkCopyText
    // gets an empty string.
    const bool labelled = !dynamicCodeBox->IsSelected() && useCodeBox->IsSelected() && !code.empty();
    const std::wstring text =
        linkCopyText(address, labelled ? code : std::wstring(), processLanguage().languageId);
    if (!copyTextToClipboard(text)) return;
    showNotice(kSuccessNotice, 1, L"msg_share_copy_success");
}

// Expects a saved link. The window is hidden first, so each way out has to close it, or an
// invisible dialog would stay open.
void ShareLinkContextDialog::openSendDialog() {
    ShowWindow(false);
    ShareResMgr* shares = userContext->getShareResMgr();
    // Read only to learn whether the link still exists; the content is dropped, and an error other
    // than a missing link does not stop the sending.
    ShareLinkNode scratch;
    const int read = shares->getShareLink(item.fileInfo.id, link.id, scratch);
    if (isLinkGone(read)) {
        showNotice(kWarningNotice, 1, L"msg_share_link_expired");
        Close(1);
        return;
    }
    // The send dialog gets pointers to this dialog's own link and item. They stay valid because
    // ShowModal returns only after it has closed, and it is deleted before this window closes.
    auto* send = new SendShareLinkDialog(userContext, &link, &item);
    if (send->Create(GetHWND(), L"SendShareLinkDialog", 0x96C80000, WS_EX_WINDOWEDGE) != nullptr) {
        send->CenterWindow();
        send->ShowModal();
    }
    delete send;
    Close(1);
}

void ShareLinkContextDialog::deleteCreatedLink() {
    // Only a link this dialog made and the user did not keep goes again; an edited link never.
    if (!createdHere || link.id.empty()) return;
    ShareResMgr* shares = userContext->getShareResMgr();
    if (shares == nullptr) return;
    if (!batch)
        shares->delShareLink(item.fileInfo.id, link.id, "");
    else
        shares->batchDelShareLink(link.nodeId, batchItems.empty() ? -1 : batchItems.front().fileInfo.ownedBy,
                                  link.id, "");
    // With both flags cleared, a second call does nothing, and a later save would create a new
    // link.
    createdHere = false;
    linkOnServer = false;
}

}  // namespace Vessa
