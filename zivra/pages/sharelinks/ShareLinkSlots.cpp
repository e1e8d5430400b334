// One link in one slot of the share-link list: its address, the text its copy button copies, the
// summary of what it allows (formatted, with a plain tooltip) and its approval state.
#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"
#include "zivra/pages/sharelinks/ShareLinkText.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TimeValue.h"

namespace Vessa {

using namespace DuiLib;

namespace {

// The pieces of the formatted summary: font 16 black around a value, the same closing with a line
// break, and the opening followed by a blank.
const std::wstring O = L"{f 16}{c #000000}";
const std::wstring C = L"{/c}{/f}";
const std::wstring B = L"{/c}{n}{/f}";
const std::wstring Oc = L"{f 16}{c #000000} ";

std::wstring text(const wchar_t* key) { return processLanguage().getCommonText(key); }

// A time of the link to the minute (its seconds dropped).
std::wstring minutes(int64_t value) {
    // The formatted time ends in ":SS", so cutting three characters turns "10:20:30" into "10:20".
    // A text shorter than that gives an empty string, since size() - 3 would wrap around.
    const std::wstring full = formatTimeText(1, value, processLanguage().languageId);
    return full.size() >= 3 ? full.substr(0, full.size() - 3) : std::wstring();
}

}  // namespace

// Builds the whole slot from the link alone: the address and copy text first, then two versions of
// the summary, and last the controls. Without a user context or configuration record the server
// part stays empty and the address is just "/p/" and the link's id.
void ShareLinkCountDialog::fillLinkSlot(const ShareLinkNode& link, int position) {
    // copyText and slotCode hold three entries each, so any other position would write outside
    // them.
    if (position < 0 || position > 2) return;
    std::string server;
    if (userContext != nullptr) {
        if (ConfigureMgr* configure = userContext->getConfigureMgr()) {
            if (Configure* record = configure->getConfigure())
                server = zplat::wideToUtf8(record->StorageServerURL);
        }
    }
    // The stored server URL may carry an API path, while a link address hangs directly off the
    // host: "host/api/v2" is cut to "host", then "/p/" and the id are appended.
    const std::string::size_type api = server.find("/api");
    if (api != std::string::npos) server.erase(api);
    const std::wstring url = zplat::utf8ToWide(server + "/p/" + link.id);
    const std::wstring code = zplat::utf8ToWide(link.plainAccessCode);
    const std::wstring start = minutes(link.effectiveAt);
    const std::wstring end = minutes(link.expireAt);
    const std::wstring limit = std::to_wstring(link.downLoadTimes);
    const std::wstring done = std::to_wstring(link.downLoadRealTimes);

    // The arrays count from 0 but the control names in the skin count from 1: position 1 fills
    // copyText[1] and shows "CreateLinkDialog_Layout2".
    const int slot = position + 1;
    // Both are stored before any control is looked up, so the copy text and link code are right
    // even when the skin lacks the slot's controls and the method returns early.
    copyText[position] = linkCopyText(url, code, processLanguage().languageId);
    slotCode[position] = link.id;

    CControlUI* container =
        m_PaintManager.FindControl((L"CreateLinkDialog_Layout" + std::to_wstring(slot)).c_str());
    CControlUI* status =
        m_PaintManager.FindControl((L"CreateLinkDialog_TextStatus" + std::to_wstring(slot)).c_str());
    if (container == nullptr || status == nullptr) return;
    container->SetVisible(true);

    const std::wstring One = text(L"shareFrame_shareLinkTextOne_text");
    const std::wstring Preview = text(L"shareFrame_shareLinkTextAccessPreview_text");
    const std::wstring Download = text(L"shareFrame_shareLinkTextAccessDownload_text");
    const std::wstring Upload = text(L"shareFrame_shareLinkTextAccessUpload_text");
    std::wstring S;
    std::wstring T;
    // S is the formatted summary and T the same words without markup, so a change to one needs the
    // same change in the other. The last branch takes "uploadAndView" and any role not named here,
    // an empty one included, and lists all three rights.
    if (link.role == "viewer") {
        S = One + O + L" " + Download + L" " + Preview + C + L" ";
        T = One + L" " + Download + L" " + Preview;
    } else if (link.role == "previewer") {
        S = One + O + L" " + Preview + C + L" ";
        T = One + L" " + Preview;
    } else if (link.role == "uploader") {
        S = One + O + L" " + Upload + C + L" ";
        T = One + L" " + Upload;
    } else {
        S = One + O + L" " + Upload + L" " + Download + L" " + Preview + C + L" ";
        T = One + L" " + Upload + L" " + Download + L" " + Preview;
    }

    const std::wstring Two = text(L"shareFrame_shareLinkTextTwo_text");
    // A code that is present wins over the mode. Only a link without one in "mail" mode gets the
    // dynamic-code words; in any other mode nothing is added. Oc brings its own blank, which is
    // why none is put between Two and the code.
    if (!code.empty()) {
        S += L"   " + Two + Oc + code + C + L" ";
        T += L"   " + Two + code;
    } else if (link.accessCodeMode == "mail") {
        const std::wstring Dynamic = text(L"shareFrame_shareLinkTextDymaticCode_text");
        S += L"   " + Two + L" " + O + Dynamic + C + L" ";
        T += L"   " + Two + L" " + Dynamic;
    }

    const std::wstring Limit = text(L"shareFrame_shareLinkDownloadlimit_text");
    const std::wstring Real = text(L"shareFrame_shareLinkDownload_RealTimes");
    const std::wstring Times = text(L"shareFrame_shareLinkDownload_Times");
    // A limit of 0 means unlimited and is shown in words, not as a number. The number of downloads
    // made follows in both cases.
    if (link.downLoadTimes != 0) {
        S += L" " + Limit + O + L" " + limit + B + Times + L" " + Real + O + L" " + done + C + Times;
        T += L" " + Limit + L" " + limit + Times + Real + L" " + done + Times;
    } else {
        const std::wstring NoLimit = text(L"shareFrame_shareLinkDownload_nolimit");
        S += L" " + Limit + O + L" " + NoLimit + B + L" " + Real + O + L" " + done + C + Times;
        T += L" " + Limit + L" " + NoLimit + L" " + Real + L" " + done + Times;
    }

    const std::wstring Three = text(L"shareFrame_shareLinkTextThree_text");
    const std::wstring DateTip = text(L"shareFrame_shareLinkTextDateTip_text");
    // The four combinations of start and end: both give a range, one alone gets its own wording,
    // and two zeros add nothing. The texts in start and end were made even for a time of 0, so
    // they may be used only behind these checks.
    if (link.expireAt != 0 && link.effectiveAt != 0) {
        S += L" " + Three + L" " + O + start + C + L" " + DateTip + L" " + O + end + C + L" ";
        T += L"      " + Three + L" " + start + L" " + DateTip + L" " + end;
    } else if (link.expireAt != 0) {
        // A link with only an end has no start to show (a start of 0 would read as the year 1601).
        const std::wstring Until = text(L"shareFrame_shareLinkTextUntil_text");
        S += L" " + Until + L" " + O + end + C + L" ";
        T += L"      " + Until + L" " + end;
    } else if (link.effectiveAt != 0) {
        const std::wstring DateTip2 = text(L"shareFrame_shareLinkTextDateTip2_text");
        S += L" " + Three + L" " + O + start + C + L" " + DateTip + L" " + DateTip2 + L" ";
        T += L"      " + Three + L" " + start + DateTip + L" " + DateTip2;
    }

    // The address edit is optional, unlike the container and the status text: without it the
    // summary is still shown.
    if (CControlUI* edit =
            m_PaintManager.FindControl((L"CreateLinkDialog_EditUrl" + std::to_wstring(slot)).c_str()))
        edit->SetText(url.c_str());
    status->SetText(S.c_str());
    status->SetToolTip(T.c_str());

    // Only a link with an approval number shows the flow controls. Status 1 and 2 have a text; any
    // other value leaves the text and tooltip empty while the controls are still visible.
    if (!link.approvalNo.empty()) {
        CControlUI* flow =
            m_PaintManager.FindControl((L"CreateLinkDialog_flow" + std::to_wstring(slot)).c_str());
        CControlUI* flowStatus =
            m_PaintManager.FindControl((L"CreateLinkDialog_flowStatus" + std::to_wstring(slot)).c_str());
        if (flow != nullptr && flowStatus != nullptr) {
            flow->SetVisible(true);
            std::wstring state;
            if (link.approvalStatus == 1) state = text(L"shareFrame_flowing");
            if (link.approvalStatus == 2) state = text(L"shareFrame_flowed");
            flowStatus->SetText(state.c_str());
            flowStatus->SetToolTip(state.c_str());
        }
    }
}

}  // namespace Vessa
