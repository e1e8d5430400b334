/*
 * Runs a signed-in main window for a test and lets the test drive it, watch it and compare it with
 * the test cloud. SetUp prepares the cloud, folders, environment and scripted sign-in;
 * startMainWindow then creates the window and discards the traffic of the start. Core
 * notifications arrive as WM_COPYDATA in PageMainFrame, which copies them into received_ before
 * the main window handles them, and the waiting helpers poll that list. Server helpers go round
 * the window and talk to the shared cloud directly, with one cached token per account. TearDown
 * destroys the window before the managers and the environment.
 */
#include "zivra/testkit/PageWindowTest.h"

#include <filesystem>

#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "metastore/ThumbMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/patchstore/PatchstoreMgr.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/UserConfig.h"

namespace zivratest {

namespace {

// An empty indentation makes the writer put the whole value on one line, the form serverCall and
// seedNodes send as a request body.
std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// Rebuilds the message from one flat block: dwData is the number, and lpData is a row of equal
// fields of kNotifySlotUnits units, one for each string from s1 to s8. The texts are copied, so
// the result outlives the window message.
NotifyMsg unpack(const COPYDATASTRUCT& data) {
    NotifyMsg msg;
    msg.number = static_cast<int>(data.dwData);
    std::wstring* slots[kNotifySlotCount] = {&msg.s1, &msg.s2, &msg.s3, &msg.s4, &msg.s5, &msg.s6, &msg.s7, &msg.s8};
    // The block counts in 16-bit units whatever the width of wchar_t, hence char16_t here and the
    // conversion below.
    const auto* units = static_cast<const char16_t*>(data.lpData);
    const size_t count = data.cbData / sizeof(char16_t);
    // A field is read only if it lies wholly inside the block; strings beyond it stay empty. With
    // a block of two and a half fields, slots 0 and 1 pass, while slot 2 would need three full
    // fields and ends the loop.
    for (size_t slot = 0; slot < static_cast<size_t>(kNotifySlotCount) && (slot + 1) * kNotifySlotUnits <= count;
         ++slot) {
        const char16_t* start = units + slot * kNotifySlotUnits;
        // The length stops at the first zero or at the end of the field, so a text that fills its
        // field without a terminator does not run into the next one.
        size_t length = 0;
        while (length < static_cast<size_t>(kNotifySlotUnits) && start[length] != 0) ++length;
        *slots[slot] = zplat::utf16ToWide(std::u16string(start, length));
    }
    return msg;
}

}  // namespace

// The main window with the kit's recorder of core notifications, and the pages' routing while
// the main window does not route yet.
class PageMainFrame : public Vessa::MainFrame {
public:
    explicit PageMainFrame(PageWindowTest* test) : test_(test) {}

    // Gives the fixture the window's paint manager, through which it finds controls by name.
    DuiLib::CPaintManagerUI& manager() { return m_PaintManager; }

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_COPYDATA && lParam != 0) {
            // WM_COPYDATA data is valid only while the message is being handled, so it is copied
            // here at once. Recording before the base call also puts the message in received_
            // before any effect of its handling can be seen.
            const NotifyMsg msg = unpack(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            test_->record(msg);
            // Must stay off while the main window routes by itself, or the page would get the same
            // notification twice.
            if (!kShellRoutesPages) deliverToPages(msg);
        }
        return MainFrame::HandleMessage(uMsg, wParam, lParam);
    }

    void Notify(DuiLib::TNotifyUI& msg) override {
        // Name and type are copied before the base call, so the prefix test below does not depend
        // on the sender outliving its own notification.
        std::wstring name = msg.pSender != nullptr ? std::wstring(msg.pSender->GetName().GetData()) : L"";
        const std::wstring type = msg.sType.GetData();
        MainFrame::Notify(msg);
        if (kShellRoutesPages || trashFrame == nullptr) return;
        // The prefix selects the page and is cut off: a control "trash_x" sending "click" becomes
        // executeFunc("x_click"). A name shorter than the prefix simply does not match.
        const std::wstring prefix = L"trash_";
        if (name.compare(0, prefix.size(), prefix) == 0)
            trashFrame->executeFunc(name.substr(prefix.size()) + L"_" + type, msg);
    }

private:
    void deliverToPages(const NotifyMsg& msg) {
        if (trashFrame == nullptr) return;
        // The notice types passed below, 0 and 4, are the values stripType reports for success and
        // failure. Only the two "done" numbers also tell the page; the failures just show a
        // notice.
        Vessa::SimpleNoticeFrame strip(&m_PaintManager);
        switch (msg.number) {
            case NOTIFY_MSG_TRASH_PATH:
                trashFrame->onTrashItemNotify(wstringToInt64(msg.s1), msg.s2);
                break;
            case NOTIFY_MSG_TRASH_RESTORE_DONE:
                strip.showNotice(0, L"msg_trash_restoreall_succeed");
                trashFrame->onTrashAllDone();
                break;
            case NOTIFY_MSG_TRASH_RESTORE_FAILED:
                strip.showNotice(4, L"msg_trash_restoreall_failed");
                break;
            case NOTIFY_MSG_TRASH_RESTORE_CONFLICT:
                trashFrame->onTrashTextNotify(wstringToUtf8(msg.s1));
                break;
            case NOTIFY_MSG_TRASH_EMPTY_DONE:
                strip.showNotice(0, L"msg_trash_deleteall_succeed");
                trashFrame->onTrashAllDone();
                break;
            case NOTIFY_MSG_TRASH_EMPTY_FAILED:
                strip.showNotice(4, L"msg_trash_deleteall_failed");
                break;
            default:
                break;
        }
    }

    // Not owned. The fixture owns this frame through frame_ and destroys it in TearDown, so the
    // pointer stays valid for the frame's whole life.
    PageWindowTest* test_;
};

// Constructor and destructor are defined here because the header only forward-declares
// PageMainFrame, and the unique_ptr needs the complete type to delete it.
PageWindowTest::PageWindowTest() = default;
PageWindowTest::~PageWindowTest() = default;

void PageWindowTest::SetUp() {
    ProgramWindowTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so the failure has to
    // be checked here before going on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sessiontest::SharedCloud::get().started) << "the test cloud did not start";
    // The cloud comes from SharedCloud and is not owned by the fixture, so its state and scripted
    // answers are cleared before use.
    ASSERT_TRUE(cloud().reset());
    cloud().clearScripts();
    // Both overrides are members, not locals, because they must hold through the test body until
    // TearDown resets them.
    localAppData_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_LOCALAPPDATA", drivePath("local"));
    installDir_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_INSTALL_DIR", installPath(""));
    ASSERT_TRUE(sessiontest::prepareClientFolders(installPath(""), drivePath("local")));
    wchar_t old[1024] = {};
    GetCurrentDirectoryW(1024, old);
    // Kept for TearDown, which leaves the current directory alone when this is empty.
    oldCurrent_ = old;
    ASSERT_TRUE(SetCurrentDirectoryW(installFolder().c_str()));
    clearRecordedCalls();
    // The whole script is reset first; doing it after the next lines would wipe the sign-in set
    // there.
    shellScript() = ShellScript();
    const std::string name = account();
    // The name is captured by value because the lambda runs later, while the window is being
    // created, when this local may be gone. The password rule, name plus "-pass", is the one
    // tokenOf uses.
    shellScript().signIn = [name](UserContext* context) { return signInWith(context, name, name + "-pass"); };
    // The flag is static and would keep the result of an earlier sign-in, which would let the
    // assertion in startMainWindow pass wrongly.
    Vessa::LoginFrame::loginSucceeded_ = false;
    if (startsInSetUp()) startMainWindow();
}

// The sign-in takes place inside Create, so the result can be asserted as soon as it returns.
// Tests whose startsInSetUp() is false call this themselves after SetUp.
void PageWindowTest::startMainWindow() {
    const std::string name = account();
    frame_ = std::make_unique<PageMainFrame>(this);
    frame_->Create(nullptr, L"Zivra", WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW | WS_EX_STATICEDGE, 0, 0, 0, 0);
    ASSERT_TRUE(Vessa::LoginFrame::loginSucceeded_) << "the sign-in of " << name;
    ASSERT_NE(frame_->userContext, nullptr);
    ASSERT_TRUE(IsWindowVisible(frame_->GetHWND())) << "the session did not start";

    Vessa::setUserConfigValue(L"SETTINGS", L"PersonalOnOff", personalOnOff());
    // Written after PersonalOnOff, so an entry of configValues() with that same key wins.
    for (const auto& value : configValues()) Vessa::setUserConfigValue(L"SETTINGS", value.first, value.second);
    // A new administrator's first mouse move would open the first-run backup guide (modal): the
    // page tests leave it for the guide's own tests.
    frame_->firstRunGuidePending = false;
    Vessa::setUserInfoConfig(L"IsFirstRun", false);
    // Messages still queued from the start are handled before the journal and received_ are
    // emptied; otherwise their requests and notifications could show up among the test's own.
    pump();
    cloud().clearJournal();
    received_.clear();
}

void PageWindowTest::TearDown() {
    // The window goes first, while the managers released next still exist. The environment
    // overrides go last, so everything before still runs with the test's folders.
    frame_.reset();
    PatchstoreMgr::release();
    ThumbMgr::releaseInstance();
    UserContextMgr::releaseInstance();
    ProgramWindowTest::TearDown();
    cloud().clearScripts();
    if (!oldCurrent_.empty()) SetCurrentDirectoryW(oldCurrent_.c_str());
    installDir_.reset();
    localAppData_.reset();
    opener_.reset();
}

// Valid only between startMainWindow and TearDown, as is mainManager, since both dereference
// frame_. userContext and ownId can be called at other times and give null and -1.
Vessa::MainFrame& PageWindowTest::mainFrame() { return *frame_; }

DuiLib::CPaintManagerUI& PageWindowTest::mainManager() { return frame_->manager(); }

UserContext* PageWindowTest::userContext() { return frame_ ? frame_->userContext : nullptr; }

int64_t PageWindowTest::ownId() { return userContext() != nullptr ? userContext()->id.id : -1; }

std::wstring PageWindowTest::stripText() {
    DuiLib::CControlUI* strip = mainManager().FindControl(L"mianFrame_NoticeArea");
    DuiLib::CControlUI* label = mainManager().FindControl(L"text_simpleNoticeMsg");
    if (strip == nullptr || label == nullptr || !strip->IsVisible()) return L"";
    // The message is taken from the label's tooltip, not from its text.
    return label->GetToolTip().GetData();
}

int PageWindowTest::stripType() {
    DuiLib::CControlUI* strip = mainManager().FindControl(L"mianFrame_NoticeArea");
    if (strip == nullptr || !strip->IsVisible()) return -1;
    // The type is not stored anywhere the test can ask, so it is derived from the strip's
    // background colour. A colour other than the two listed counts as 0, so a new strip type needs
    // its own case here.
    switch (strip->GetBkColor()) {
        case 0xFFFCDDD7:
            return 4;
        case 0xFFFED62F:
            return 3;
        default:
            return 0;
    }
}

void PageWindowTest::hideStrip() {
    if (DuiLib::CControlUI* strip = mainManager().FindControl(L"mianFrame_NoticeArea")) strip->SetVisible(false);
}

void PageWindowTest::answerNotice(bool accept) {
    // This only arms the answer for a later box, so call it before the step that opens one. The
    // lambda copies accept because it runs after this method has returned.
    onModal(L"VessaNoticeMsgFrame", [this, accept](DuiLib::CWindowWnd& window) {
        pump();
        DuiLib::CPaintManagerUI* manager = managerOf(L"text_noticemsg");
        DuiLib::CControlUI* text = manager != nullptr ? manager->FindControl(L"text_noticemsg") : nullptr;
        // An entry is added even when no text control is found, so the list keeps one entry for
        // each box answered.
        answeredNotices_.push_back(text != nullptr ? std::wstring(text->GetText().GetData()) : L"");
        // If the button cannot be clicked, closing the box still ends its modal loop, so the test
        // goes on instead of hanging.
        if (!click(accept ? L"btn_ok" : L"btn_cancel")) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
    });
}

void PageWindowTest::record(const NotifyMsg& msg) { received_.push_back(msg); }

std::vector<NotifyMsg> PageWindowTest::received(int number) const {
    std::vector<NotifyMsg> out;
    for (const NotifyMsg& msg : received_) {
        if (msg.number == number) out.push_back(msg);
    }
    return out;
}

::testing::AssertionResult PageWindowTest::waitForReceived(int number, size_t count, int realMs) {
    // The count is a minimum: three arrivals also satisfy a wait for two. It covers everything
    // since received_ was last cleared, not just what arrives during the wait.
    if (waitFor([&] { return received(number).size() >= count; }, realMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << received(number).size() << " of " << count << " notifications "
                                         << number << " arrived";
}

testcloud::TestCloud& PageWindowTest::cloud() { return sessiontest::SharedCloud::get().cloud; }

std::string PageWindowTest::tokenOf(const std::string& name) {
    // A new name gets an empty entry that the sign-in fills through the reference. A token that is
    // still empty is asked for again on the next call.
    std::string& token = tokens_[name];
    if (token.empty()) token = cloud().signIn(name, name + "-pass");
    return token;
}

Json::Value PageWindowTest::serverCall(const std::string& method, const std::string& path, const Json::Value& body,
                                       const std::string& as, int* status) {
    // A null body is sent as an empty one rather than as the JSON text "null".
    const testcloud::HttpResult reply =
        cloud().request(method, path, body.isNull() ? std::string() : compact(body), tokenOf(as));
    if (status != nullptr) *status = reply.status;
    return reply.json();
}

int64_t PageWindowTest::makeFolder(int64_t owner, int64_t parent, const std::string& name, const std::string& as) {
    Json::Value body(Json::objectValue);
    body["name"] = name;
    body["parent"] = static_cast<Json::Int64>(parent);
    int status = 0;
    const Json::Value reply = serverCall("POST", "/ufm/api/v2/folders/" + std::to_string(owner) + "/", body, as, &status);
    // A non-fatal expectation, since fatal assertions need a function returning void. The 0
    // returned below tells the caller that there is no folder.
    EXPECT_EQ(201, status) << name;
    return status == 201 ? reply["id"].asInt64() : 0;
}

std::vector<int64_t> PageWindowTest::makeChildren(int64_t owner, int64_t parent, int count, const std::string& prefix,
                                                  int type, bool trashed, bool parentGone) {
    Json::Value body(Json::objectValue);
    body["ownerId"] = static_cast<Json::Int64>(owner);
    body["parent"] = static_cast<Json::Int64>(parent);
    body["count"] = count;
    body["prefix"] = prefix;
    body["type"] = type;
    body["trashed"] = trashed;
    body["parentGone"] = parentGone;
    return seedNodes(body);
}

// Uses the cloud's control route and passes no account token, unlike serverCall.
std::vector<int64_t> PageWindowTest::seedNodes(const Json::Value& body) {
    const testcloud::HttpResult reply = cloud().request("POST", "/__control/nodes", compact(body));
    EXPECT_EQ(200, reply.status) << reply.body;
    std::vector<int64_t> ids;
    // The reply is held in a local because the loop refers into it. Without "ids" in the answer
    // the loop does not run and the result is empty.
    const Json::Value answer = reply.json();
    for (const Json::Value& id : answer["ids"]) ids.push_back(id.asInt64());
    return ids;
}

// Type 0 is a folder and any other value a file: type 0, owner 7 and id 42 give
// "/ufm/api/v2/folders/7/42". A refusal records no test failure, so the caller has to check the
// result.
bool PageWindowTest::trashNode(int64_t owner, int64_t id, int type, const std::string& as) {
    int status = 0;
    serverCall("DELETE",
               std::string("/ufm/api/v2/") + (type == 0 ? "folders/" : "files/") + std::to_string(owner) + "/" +
                   std::to_string(id),
               Json::Value(), as, &status);
    return status == 200;
}

std::vector<Json::Value> PageWindowTest::requests(const std::string& method, const std::string& pathPart) const {
    std::vector<Json::Value> out;
    // Goes to SharedCloud directly because cloud() is not const and this method is.
    const Json::Value all = sessiontest::SharedCloud::get().cloud.journal();
    for (const Json::Value& entry : all) {
        if (entry["method"].asString() == method && entry["path"].asString().find(pathPart) != std::string::npos)
            out.push_back(entry);
    }
    return out;
}

// The pattern is handed to the cloud as it is, whereas requests() compares plain substrings.
// Refusals not used up are dropped by clearScripts in TearDown.
void PageWindowTest::refuse(const std::string& method, const std::string& pathPattern, int count) {
    Json::Value script(Json::objectValue);
    script["method"] = method;
    script["path"] = pathPattern;
    script["count"] = count;
    script["status"] = 403;
    script["body"] = R"({"code":"Forbidden","message":"refused"})";
    ASSERT_TRUE(cloud().script(script));
}

bool PageWindowTest::shown(const wchar_t* name) const {
    DuiLib::CControlUI* control = ctl(name);
    return control != nullptr && control->IsVisible();
}

// A missing control and one with no text give the same result; shown() tells them apart.
std::wstring PageWindowTest::text(const wchar_t* name) const {
    DuiLib::CControlUI* control = ctl(name);
    return control != nullptr ? std::wstring(control->GetText().GetData()) : L"";
}

std::map<std::string, int64_t> PageWindowTest::serverChildren(int64_t owner, int64_t folder,
                                                              const std::string& as) {
    Json::Value body(Json::objectValue);
    // One page of at most 1000 entries is requested and no further page is fetched.
    body["limit"] = 1000;
    body["offset"] = 0;
    const Json::Value reply = serverCall(
        "POST", "/ufm/api/v2/folders/" + std::to_string(owner) + "/" + std::to_string(folder) + "/items",
        body, as);
    std::map<std::string, int64_t> names;
    // Folders are entered before files, so a file with the same name as a folder replaces the
    // folder's id in the map.
    for (const char* kind : {"folders", "files"})
        for (const Json::Value& n : reply[kind]) names[n["name"].asString()] = n["id"].asInt64();
    return names;
}

std::set<std::string> PageWindowTest::serverNames(int64_t owner, int64_t folder, const std::string& as) {
    std::set<std::string> names;
    for (const auto& entry : serverChildren(owner, folder, as)) names.insert(entry.first);
    return names;
}

std::vector<Json::Value> PageWindowTest::serverTasks() const {
    std::vector<Json::Value> out;
    for (const Json::Value& entry : requests("PUT", "/tasks/nodes")) {
        Json::Value body;
        // The journal keeps the request body as text, so it is parsed again here. One value is
        // added for each request, which keeps the result in step with the journal.
        Json::Reader().parse(entry["body"].asString(), body);
        out.push_back(body);
    }
    return out;
}

void PageWindowTest::recordOpener() {
    openerRecord_ = drivePath("opened.txt");
    const std::string opener = drivePath("opener.sh");
    // The shell's printf reuses its format for each argument, so a start with the single argument
    // "a b" appends the lines "1" and "a b". Appending keeps the records of earlier starts.
    ASSERT_TRUE(
        testkit::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + openerRecord_ + "'\n"));
    // The script needs the execute right before the program can start it.
    std::filesystem::permissions(opener, std::filesystem::perms(0700));
    opener_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_OPENER", opener);
}

std::string PageWindowTest::openerRecord() const {
    return !openerRecord_.empty() && std::filesystem::exists(openerRecord_) ? testkit::readFile(openerRecord_)
                                                                            : std::string();
}

namespace {

// Gives null for a null manager, a missing control or a control of another type, so callers need a
// single check.
DuiLib::CTreeViewUI* pickerTree(DuiLib::CPaintManagerUI* manager) {
    return manager != nullptr
               ? dynamic_cast<DuiLib::CTreeViewUI*>(manager->FindControl(L"CommonFileDialog_treeView"))
               : nullptr;
}

}  // namespace

Vessa::CommonFileDialogTreeNode* PageWindowTest::waitForPickerNode(const std::wstring& name) {
    // The tree is looked up once, so the picker must stay open during the wait. The node returned
    // belongs to that tree.
    DuiLib::CTreeViewUI* tree = pickerTree(managerOf(L"CommonFileDialog_treeView"));
    EXPECT_NE(tree, nullptr) << "no folder picker is open";
    if (tree == nullptr) return nullptr;
    Vessa::CommonFileDialogTreeNode* found = nullptr;
    EXPECT_TRUE(waitFor([&] {
        // The clock is moved on before each look, so work in the picker that waits for time can go
        // ahead.
        advance(200);
        for (int i = 0; found == nullptr && i < tree->GetCount(); ++i) {
            auto* node = dynamic_cast<Vessa::CommonFileDialogTreeNode*>(tree->GetItemAt(i));
            if (node != nullptr && node->item()->name == name) found = node;
        }
        return found != nullptr;
    })) << zplat::wideToUtf8(name);
    return found;
}

void PageWindowTest::openPickerNode(Vessa::CommonFileDialogTreeNode* node) {
    DuiLib::CPaintManagerUI* manager = managerOf(L"CommonFileDialog_treeView");
    DuiLib::CTreeViewUI* tree = pickerTree(manager);
    // A tree that is not null also proves that the manager is not, which the calls below rely on.
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(node, nullptr);
    tree->SelectItem(tree->GetItemIndex(node));
    manager->SendNotify(node, DUI_MSGTYPE_ITEMCLICK);
    manager->SendNotify(node, DUI_MSGTYPE_ITEMDBCLICK);
}

void PageWindowTest::choosePickerNode(Vessa::CommonFileDialogTreeNode* node, const wchar_t* button,
                                      DuiLib::CWindowWnd& window) {
    DuiLib::CPaintManagerUI* manager = managerOf(L"CommonFileDialog_treeView");
    DuiLib::CTreeViewUI* tree = pickerTree(manager);
    // A null node, as a failed waitForPickerNode returns, skips the choice but still closes the
    // window below, so the modal loop ends.
    if (node != nullptr && tree != nullptr) {
        tree->SelectItem(tree->GetItemIndex(node));
        manager->SendNotify(node, DUI_MSGTYPE_ITEMCLICK);
        // Lets the effects of the click settle before the button is pressed.
        pump();
        EXPECT_TRUE(click((std::wstring(L"CommonFileDialog_button_") + button).c_str()));
    }
    pump();
    // The button may already have closed the window, so the close is posted only if the handle
    // still stands.
    if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
}

}  // namespace zivratest
