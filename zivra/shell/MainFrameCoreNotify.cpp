// The main window's core notifications: the notify thread of the session delivers each NotifyMsg
// as WM_COPYDATA; the window unpacks it and turns its number into work for the pages, the left
// navigation, the tray, notice boxes and the notice strip.
#include <memory>
#include <string>

#include "cloudwire/model/MsgNode.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/messages/Messages.h"
#include "platform/text/Text.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/login/LoginMgr.h"
#include "zivra/pages/backup/FullBackUpMgr.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/pages/mylinks/MyLinkMgr.h"
#include "zivra/pages/myshares/MyShareMgr.h"
#include "zivra/pages/sharedwithme/Share2MeMgr.h"
#include "zivra/pages/teamspaces/TeamSpaceMgr.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/shell/NotifyIconMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

namespace {

// Takes the numbered notifications of the session core and turns them into calls on the pages, the
// left navigation, the tray and the notices. onCoreNotify checks the block, drops foreign senders,
// cuts the payload into text slots and switches on the number; what a slot means depends on that
// number, and figures travel as text too. A notification can arrive while a page manager is still
// null, so the branches test the pointer before using it. Server messages, number 300, go on to
// showServerMessage, which builds a balloon from the language texts. A number without a case is
// ignored.
const DWORD kBlockBytes = static_cast<DWORD>(kNotifyBufferBytes);

// One slot of the block: its text up to the closing zero. A slot without one is cut one unit
// short of its end, as a terminated slot could hold at most that much.
std::wstring slotText(const char16_t* slot) {
    // The bound is tested before the unit is read, so the loop stays inside the slot. In a slot of
    // 4 units without a zero it would stop at length 3 and return the first three units.
    size_t length = 0;
    while (length < static_cast<size_t>(kNotifySlotUnits - 1) && slot[length] != u'\0') ++length;
    return zplat::utf16ToWide(std::u16string(slot, length));
}

// The type counts as a transfer when either of its two low bits is set: 1, 2, 3 and 5 pass, 0, 4
// and 8 do not. The task notifications use this to keep other kinds of task away from the transfer
// page.
bool transferGroup(const std::wstring& taskType) { return (wstringToInt(taskType) & 3) != 0; }

// The role names of server messages and their COMMON keys.
std::wstring roleText(const std::wstring& role, bool& known) {
    // Names must match exactly, case included: "uploadAndView" is found, "uploadandview" is not.
    // The result has two parts, the text and the flag, so that a caller can either show an unknown
    // name as it came or put its own text in its place, as message type 11 does.
    static const struct {
        const wchar_t* role;
        const wchar_t* key;
    } roles[] = {{L"admin", L"teamSpace_auther"},
                 {L"manager", L"teamSpace_manager"},
                 {L"editor", L"teamSpace_editor"},
                 {L"viewer", L"teamSpace_viewer"},
                 {L"previewer", L"teamSpace_previewer"},
                 {L"uploader", L"teamSpace_uploader"},
                 {L"uploadAndView", L"teamSpace_uploadandview"}};
    for (const auto& entry : roles) {
        if (role == entry.role) {
            known = true;
            return processLanguage().getCommonText(entry.key);
        }
    }
    known = false;
    return role;
}

}  // namespace

// Runs inside the sender's WM_COPYDATA, whose data is valid only until this returns; that is why
// the slots are copied into strings before any branch uses them. The result is 0 whether the
// notification was used, ignored or dropped, so a sender learns nothing from it.
LRESULT MainFrame::onCoreNotify(UINT uMsg, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // The slots are cut at fixed offsets, so a block shorter than the full buffer has to be
    // refused before the first one is read. A longer block is accepted.
    if (block == nullptr || block->cbData < kBlockBytes || block->lpData == nullptr) return 0;
    // Only the session of this program posts core notifications; another process could make the
    // window sign out, open pages or show its texts.
    if (fromOtherProcess(uMsg)) return 0;

    const auto* units = static_cast<const char16_t*>(block->lpData);
    std::wstring s[8];
    // Slot k begins at unit k * kNotifySlotUnits, however short the texts before it are: slot 2
    // begins two full slots in. The array has eight strings, so kNotifySlotCount must not grow
    // past 8 without it.
    for (int k = 0; k < kNotifySlotCount; ++k)
        s[k] = slotText(units + static_cast<size_t>(k) * kNotifySlotUnits);
    const int number = static_cast<int>(block->dwData);
    LanguageHelper& language = processLanguage();

    switch (number) {
        // Slot 0 is the page, slots 1 and 2 the owner and the folder that changed. The notice is
        // dropped here, not kept for later, when that page is not open or the navigation is
        // paused. Pages 0, 2 and 4 are handed the owner and the folder; pages 1 and 3 have no use
        // for them and reload.
        case 118: {
            if (leftRegionMgr == nullptr) break;
            const int page = wstringToInt(s[0]);
            if (!leftRegionMgr->isPageOpen(page) || leftRegionMgr->isPaused()) break;
            const int64_t owner = wstringToInt64(s[1]);
            const int64_t folder = wstringToInt64(s[2]);
            if (page == 0 && myFileMgr != nullptr) myFileMgr->refreshIfShowing(owner, folder, 0);
            if (page == 1 && myLinkMgr != nullptr) myLinkMgr->reloadPage();
            if (page == 2 && share2MeMgr != nullptr) share2MeMgr->refreshIfShowing(owner, folder, 0);
            if (page == 3 && myShareMgr != nullptr) myShareMgr->reloadPage();
            if (page == 4 && teamSpaceMgr != nullptr) teamSpaceMgr->refreshIfShowing(owner, folder, 1);
            break;
        }
        case 202:
            if (transTaskMgr != nullptr && transferGroup(s[1]))
                transTaskMgr->updateTaskItem(s[0], wstringToInt64(s[2]), wstringToInt64(s[3]));
            break;
        // For the transfer page 203, 204 and 205 differ in the state they hand over: 8, 16 and 4.
        // Slot 0 names the task in all three.
        case 203:
            if (transTaskMgr != nullptr && transferGroup(s[1])) transTaskMgr->onTaskStateChanged(s[0], 8);
            break;
        case 204:
            // The strip needs type 1 or 2 exactly, while the state change needs only one of the
            // low bits. A task of type 5 therefore goes to state 16 without a strip, and one of
            // type 4 leaves here. The strip does not depend on the transfer page being there.
            if (!transferGroup(s[1])) break;
            if (wstringToInt(s[1]) == 1) showStripNotice(4, L"msg_uploaded_failed");
            if (wstringToInt(s[1]) == 2) showStripNotice(4, L"msg_downloaded_failed");
            if (transTaskMgr != nullptr) transTaskMgr->onTaskStateChanged(s[0], 16);
            break;
        case 205:
            if (transTaskMgr != nullptr && transferGroup(s[1])) transTaskMgr->onTaskStateChanged(s[0], 4);
            break;
        // Slot 1 is a speed here and not a task type, so the transferGroup test of the
        // neighbouring cases must not be copied to this one.
        case 206:
            if (transTaskMgr != nullptr)
                transTaskMgr->updateSpeeds(wstringToInt64(s[0]), wstringToInt64(s[1]));
            break;
        case 207:
            if (leftRegionMgr != nullptr)
                leftRegionMgr->postRefresh(wstringToInt(s[0]), wstringToInt64(s[1]), wstringToInt64(s[2]));
            break;
        case 208:
            if (transTaskMgr != nullptr && transferGroup(s[1]))
                transTaskMgr->updateProgress(s[0], wstringToInt64(s[2]));
            break;
        case 213: {
            if (notifyIconMgr == nullptr || notifyIconMgr->notifyIcon == nullptr) break;
            // Modes other than 0 and 1 leave the present icon in place. The icon paths are
            // relative, so they are found only while the working directory is the one that holds
            // the skin folder.
            const int mode = wstringToInt(s[0]);
            if (mode == 0) notifyIconMgr->notifyIcon->SetNotifyIcon(L".\\skin\\Image\\tsk_online.ico");
            if (mode == 1) notifyIconMgr->notifyIcon->SetNotifyIcon(L".\\skin\\Image\\tsk_offine.ico");
            break;
        }
        case 222:
            if (leftRegionMgr != nullptr) leftRegionMgr->updateThumbnail(zplat::wideToUtf8(s[0]));
            break;
        case 223:
        case 2231: {
            // The folder is tested before the page is switched, so a negative one leaves the user
            // where they are. With 223 an empty slot 1 becomes -1 and "57" becomes 57, and slot 2
            // goes along; 2231 passes slot 1 on as text.
            const int64_t folder = wstringToInt64(s[0]);
            if (folder < 0) break;
            selectLeftPage(0);
            if (myFileMgr == nullptr) break;
            if (number == 223)
                myFileMgr->openFolderAndSelectItem(folder, s[1].empty() ? -1 : wstringToInt64(s[1]), s[2]);
            else
                myFileMgr->openFolderAndSelect(folder, s[1]);
            break;
        }
        case 224:
            selectLeftPage(2);
            if (share2MeMgr != nullptr)
                share2MeMgr->openShareRoot(wstringToInt64(s[0]), wstringToInt64(s[1]));
            break;
        case 2241:
            selectLeftPage(2);
            if (share2MeMgr != nullptr)
                share2MeMgr->openShareFolder(wstringToInt64(s[0]), wstringToInt64(s[1]), s[2]);
            break;
        case 225:
        case 419:
            selectLeftPage(4);
            if (teamSpaceMgr != nullptr) {
                // Slot 2 may be left empty, which counts as 1. Both numbers also end the busy
                // state of the team space page, as 418 does.
                teamSpaceMgr->showTeamSpaceList(wstringToInt64(s[0]), s[2].empty() ? 1 : wstringToInt(s[2]));
                teamSpaceMgr->setBusy(false);
            }
            break;
        case 226:
        case 2251: {
            selectLeftPage(4);
            // 226 names the team space in S1 and the folder in S3; 2251 the other way round.
            const int64_t space = wstringToInt64(number == 226 ? s[0] : s[2]);
            const int64_t folder = wstringToInt64(number == 226 ? s[2] : s[0]);
            // The folder is opened through a context made for the team space, not through the
            // user's own. With "12" in slot 0 and "40" in slot 2, number 226 opens folder 40 of
            // space 12, and 2251 opens folder 12 of space 40.
            UserContext* teamSpace = UserContextMgr::getInstance()->createUserContext(
                userContext, space, UserContext_Teamspace, s[3]);
            if (teamSpaceMgr != nullptr) teamSpaceMgr->openTeamSpaceFolder(teamSpace, folder, s[1]);
            break;
        }
        case 230:
            showStripNotice(0, L"msg_resttask_start", lookupMsgDesc(s[0]));
            break;
        case 231:
        case 232: {
            // Slots 1 and 2 give the folder that loses items, slots 3 and 4 the one that gains
            // them. A move passes both tests and refreshes two folders, a delete only the first, a
            // copy or save only the second. This happens for the failed task of 232 as well,
            // before its strip is shown.
            if (leftRegionMgr != nullptr) {
                if (s[0] == L"delete" || s[0] == L"move")
                    leftRegionMgr->refreshShownFolder(wstringToInt64(s[1]), wstringToInt64(s[2]));
                if (s[0] == L"move" || s[0] == L"copy" || s[0] == L"save")
                    leftRegionMgr->refreshShownFolder(wstringToInt64(s[3]), wstringToInt64(s[4]));
            }
            // A 232 whose slot 5 is SameParentConflict is reported as complete, like a 231. With
            // any other reason the error strip names both the task and the reason.
            if (number == 231 || s[5] == L"SameParentConflict")
                showStripNotice(0, L"msg_resttask_complete", lookupMsgDesc(s[0]));
            else
                showStripNotice(4, L"msg_resttask_error", lookupMsgDesc(s[0]), lookupMsgDesc(s[5]));
            break;
        }
        case 242:
            if (fullBackUpMgr != nullptr) fullBackUpMgr->updateProgress();
            break;
        case 244:
            if (fullBackUpMgr != nullptr) fullBackUpMgr->showNextTime();
            break;
        case 250:
        case 262: {
            if (notifyIconMgr == nullptr) break;
            const std::wstring title =
                language.getMsgTitle(number == 250 ? L"msg_power_tile" : L"network_tile");
            const std::wstring text =
                language.getMsgDesc(number == 250 ? L"power_offline" : L"network_offline");
            notifyIconMgr->showBubble(1, title, removePrefix(text, title), L"", nullptr);
            break;
        }
        case 263:
            // The window is brought forward first because the notice belongs to it and waits for
            // an answer. Either answer ends the present session: true leads to exitForRelogin,
            // false to logout(0). Number 1100 takes the first way without asking.
            SetForegroundWindow(GetHWND());
            if (showModalNotice(0, 3, L"msg_warning_title", L"msg_system_sign_declaration"))
                LoginMgr::getInstance(GetHWND())->exitForRelogin();
            else
                LoginMgr::getInstance(GetHWND())->logout(0);
            break;
        case 300:
            showServerMessage(s);
            break;
        case 400:
            collectLogs();
            break;
        case 410:
            if (trashFrame != nullptr) trashFrame->onTrashItemNotify(wstringToInt64(s[0]), s[1]);
            break;
        case 411:
            showStripNotice(0, L"msg_trash_restoreall_succeed");
            if (trashFrame != nullptr) trashFrame->onTrashAllDone();
            break;
        case 412:
            showStripNotice(4, L"msg_trash_restoreall_failed");
            break;
        case 413:
            if (trashFrame != nullptr) trashFrame->onTrashTextNotify(zplat::wideToUtf8(s[0]));
            break;
        case 414:
            showStripNotice(0, L"msg_trash_deleteall_succeed");
            if (trashFrame != nullptr) trashFrame->onTrashAllDone();
            break;
        case 415:
            showStripNotice(4, L"msg_trash_deleteall_failed");
            break;
        case 416:
            selectLeftPage(6);
            break;
        case 417:
            selectLeftPage(0);
            break;
        case 418:
            selectLeftPage(4);
            if (teamSpaceMgr != nullptr) {
                teamSpaceMgr->setBusy(false);
                teamSpaceMgr->showTeamSpaceRoot();
            }
            break;
        // These notices only inform, so the answer that showModalNotice returns is not used.
        case 1001:
        case 1002:
            SetForegroundWindow(GetHWND());
            if (number == 1001)
                showModalNotice(0, 0, L"msg_success_title", L"msg_add_full_backup_successed");
            else
                showModalNotice(0, 4, L"msg_failure_title", L"msg_add_full_backup_failed");
            break;
        case 1004:
            if (leftRegionMgr != nullptr)
                leftRegionMgr->onFolderGone(wstringToInt64(s[0]), wstringToInt64(s[1]));
            break;
        case 1100:
            LoginMgr::getInstance(GetHWND())->exitForRelogin();
            break;
        case 2071:
            if (transTaskMgr != nullptr) transTaskMgr->wakeRefresh(wstringToInt64(s[0]));
            break;
        default:
            break;
    }
    return 0;
}

// Without the left navigation the choice is dropped, not remembered. Callers go on after it and
// test their own page manager, so a page can be told to open a folder even when the option was not
// switched.
void MainFrame::selectLeftPage(int page) {
    if (leftRegionMgr != nullptr) leftRegionMgr->selectLeftOption(page);
}

// The strip object lives only for this call, yet the strip stays visible: what is shown belongs to
// the window's controls. The strip timer in HandleMessage later hides it through another such
// object. The overloads differ only in how many arguments go into the text.
void MainFrame::showStripNotice(int type, const std::wstring& key) {
    SimpleNoticeFrame strip(&m_PaintManager);
    strip.showNotice(type, key);
}

void MainFrame::showStripNotice(int type, const std::wstring& key, const std::wstring& argument) {
    SimpleNoticeFrame strip(&m_PaintManager);
    strip.showNotice(type, key, argument);
}

void MainFrame::showStripNotice(int type, const std::wstring& key, const std::wstring& first,
                                const std::wstring& second) {
    SimpleNoticeFrame strip(&m_PaintManager);
    strip.showNotice(type, key, first, second);
}

bool MainFrame::showModalNotice(int buttonMode, int type, const std::wstring& titleKey,
                                const std::wstring& textKey) {
    NoticeMgr owner(GetHWND(), nullptr);
    owner.showNotice(buttonMode, type, 1, false, false, false, titleKey, textKey);
    // The answer is a static member shared by all notices, so it has to be read straight after
    // showNotice, before another notice can change it.
    return NoticeFrame::answer_;
}

// Server messages: the badge, then a balloon whose texts come from the language files with the
// message's own texts only as format arguments; the balloon shows them as plain text.
void MainFrame::showServerMessage(const std::wstring s[8]) {
    // Both controls must exist, or neither badge nor balloon appears. The badge comes before the
    // test of slot 0, so a message without a type still raises it and only the balloon is left
    // out.
    if (m_PaintManager.FindControl(L"msgFrame") == nullptr ||
        m_PaintManager.FindControl(L"msgTip") == nullptr)
        return;
    showMessageBadge();
    if (s[0].empty()) return;

    LanguageHelper& language = processLanguage();
    std::wstring title;
    std::wstring body = language.getFrameLanguageInfo(L"msgFrame_Empty_text");
    std::wstring link;
    // The stored message is looked up by the id in slot 6 and travels with the balloon as a shared
    // pointer, so it outlives this call. Without a proxy the balloon gets the record just as it
    // was constructed.
    auto record = std::make_shared<MsgNode>();
    if (ProxyMgr* proxy = ProxyMgr::getInstance(userContext)) proxy->getMsg(wstringToInt64(s[6]), record);

    // Only types 1 and 2 read slot 3 as a number, where "0" means a folder and anything nonzero a
    // file. Types 3 to 10 and 14 put the same slot into the text as a name, or do not use it.
    const bool file = wstringToInt64(s[3]) != 0;
    bool known = false;
    const std::wstring view = language.getFrameLanguageInfo(L"notifcation_immediate_view");
    // Each type passes its title as the first format argument of its body, so the order of the
    // arguments has to fit the placeholders of the language files. Only types 1, 3 and 4 set a
    // link.
    switch (wstringToInt(s[0])) {
        case 1:
            title = language.getCommonText(L"msgFrame_share");
            body = language.getMsgDesc(file ? L"user_msg_share_file" : L"user_msg_share_folder", title, s[1],
                                       s[2]);
            link = view;
            break;
        case 2:
            title = language.getCommonText(L"msgFrame_share");
            body = language.getMsgDesc(file ? L"user_msg_cancel_share_file" : L"user_msg_cancel_share_folder",
                                       title, s[1], s[2]);
            break;
        case 3:
            title = language.getCommonText(L"msgFrame_team");
            // The text for language 2052 takes slots 2 and 3 in the opposite order, so the
            // arguments are swapped for it.
            body = language.languageId == 2052
                       ? language.getMsgDesc(L"user_msg_teamspace_upload", title, s[1], s[3], s[2])
                       : language.getMsgDesc(L"user_msg_teamspace_upload", title, s[1], s[2], s[3]);
            link = view;
            break;
        case 4:
            title = language.getCommonText(L"msgFrame_team");
            body = language.getMsgDesc(L"user_msg_join_teamspace", title, s[1], s[3]);
            link = view;
            break;
        case 5:
        case 6:
            title = language.getCommonText(L"msgFrame_team");
            body = language.getMsgDesc(
                wstringToInt(s[0]) == 5 ? L"user_msg_remove_from_teamspace" : L"user_msg_quit_teamspace",
                title, s[1], s[3]);
            break;
        case 7:
        case 8:
        case 9: {
            // The type less 7 is the index: 7 takes the first key and 9 the last. The order of the
            // keys must follow the case numbers.
            static const wchar_t* const keys[] = {L"user_msg_join_group", L"user_msg_remove_from_group",
                                                  L"user_msg_quit_group"};
            title = language.getCommonText(L"msgFrame_group");
            body = language.getMsgDesc(keys[wstringToInt(s[0]) - 7], title, s[1], s[3]);
            break;
        }
        case 10:
            title = language.getCommonText(L"msgFrame_team");
            body = language.getMsgDesc(L"user_msg_teamspace_role_update", title, s[1], s[3],
                                       roleText(s[5], known));
            break;
        case 11: {
            title = language.getCommonText(L"msgFrame_share");
            std::wstring role = roleText(s[5], known);
            // Types 11 and 14 share one text but not their handling: here an unknown role is
            // replaced by the upload-and-view text, while 14 shows it as received. Type 11 also
            // names the item from slot 2, type 14 from slot 3.
            if (!known) role = language.getCommonText(L"teamSpace_uploadandview");
            body = language.getMsgDesc(L"user_msg_share_file_role_update", title, s[1], s[2], role);
            break;
        }
        case 12:
        case 13:
            title = language.getCommonText(L"msgframe_system_msg");
            body = language.getMsgDesc(L"user_msg_system_announcement", title, s[4]);
            break;
        case 14:
            title = language.getCommonText(L"msgFrame_share");
            body = language.getMsgDesc(L"user_msg_share_file_role_update", title, s[1], s[3],
                                       roleText(s[5], known));
            break;
        default:
            break;
    }
    // An unknown type gets here too, with an empty title, the empty-message text as its body and
    // no link, and still raises a balloon.
    if (notifyIconMgr != nullptr)
        notifyIconMgr->showBubble(0, title, removePrefix(body, title), link, record);
}

}  // namespace Vessa
