/*
 * Builds a test cloud's directory, a folder and its link, and then drives the send-link dialog
 * over them. The seed structs become one JSON document that resets the cloud, so seeding comes
 * before makeFolder and makeLink, and the link they produce goes to open. Handlers for modal
 * windows are registered before the input that opens those windows. Results are read from two
 * sides: the dialog's own records and controls, and the mails and requests the cloud has
 * journaled.
 */
#include "zivra/pages/sharelinks/tests/SendShareLinkSupport.h"

#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "tools/testkit/session/TestUserInfoMgr.h"
#include "zivra/controls/InputControls.h"

namespace sharelinktest {

using namespace DuiLib;

namespace {

// The password is derived from the login name, which is why seedDirectory can sign in with
// "alice-pass". The department travels in the description field.
Json::Value userJson(int64_t id, const std::string& login, const std::string& name, const std::string& email,
                     const std::string& department) {
    Json::Value u(Json::objectValue);
    u["id"] = static_cast<Json::Int64>(id);
    u["loginName"] = login;
    u["password"] = login + "-pass";
    u["name"] = name;
    u["email"] = email;
    u["description"] = department;
    u["enterpriseId"] = 1;
    u["accountId"] = 1;
    return u;
}

}  // namespace

// The three fixed users come first. Nothing here checks for repeated ids or logins, so callers
// pick ids other than 1001 to 1003.
std::string directorySeed(const std::vector<SeedUser>& users, const std::vector<SeedGroup>& groups) {
    Json::Value seed(Json::objectValue);
    Json::Value list(Json::arrayValue);
    list.append(userJson(1001, "alice", "wonder", "alice@example.com", "Head office"));
    list.append(userJson(1002, "bob", "Bob", "bob@example.com", "Sales"));
    list.append(userJson(1003, "carol", "Carol", "carol@example.com", "Sales"));
    for (const SeedUser& u : users) list.append(userJson(u.id, u.login, u.name, u.email, u.department));
    seed["users"] = list;
    Json::Value groupList(Json::arrayValue);
    for (const SeedGroup& g : groups) {
        Json::Value group(Json::objectValue);
        group["id"] = static_cast<Json::Int64>(g.id);
        group["name"] = g.name;
        group["description"] = g.description;
        // The owner is not written into the members, yet counts as one when mail goes out: a group
        // seeded with 250 members yields 251 mails.
        group["owner"] = "alice";
        Json::Value members(Json::arrayValue);
        for (const std::string& login : g.members) {
            Json::Value m(Json::objectValue);
            m["loginName"] = login;
            m["role"] = "member";
            members.append(m);
        }
        group["members"] = members;
        groupList.append(group);
    }
    seed["groups"] = groupList;
    return Json::writeString(Json::StreamWriterBuilder(), seed);
}

void SendLinkTest::TearDown() {
    // The window goes first, while the object that handles its messages still exists. Pumping then
    // delivers what is left, and only after that is the object freed. Tests that sent successfully
    // have closed the window already, hence the checks.
    if (dialog_ && dialog_->GetHWND() != nullptr && IsWindow(dialog_->GetHWND())) DestroyWindow(dialog_->GetHWND());
    pump();
    dialog_.reset();
    SignedInWindowTest::TearDown();
}

void SendLinkTest::seedDirectory(const std::vector<SeedUser>& users, const std::vector<SeedGroup>& groups) {
    ASSERT_TRUE(cloud().reset(directorySeed(users, groups)));
    // The reset replaces the accounts, so alice signs in anew. The journal is cleared last, which
    // keeps the sign-in out of what the tests count.
    ASSERT_EQ(sessiontest::testAccountOf(userContext())->signIn("alice", "alice-pass"), 0);
    cloud().clearJournal();
}

int64_t SendLinkTest::makeFolder(const std::string& name) {
    Json::Value body(Json::objectValue);
    body["name"] = name;
    body["parent"] = 0;
    const testcloud::HttpResult made = cloud().request("POST", "/ufm/api/v2/folders/1001/",
                                                       Json::writeString(Json::StreamWriterBuilder(), body),
                                                       cloudToken());
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. An answer
    // without an id reads as 0, which callers test for.
    EXPECT_EQ(made.status, 201) << made.body;
    return made.json()["id"].asInt64();
}

ShareLinkNode SendLinkTest::makeLink(int64_t folderId, const std::string& role, const std::string& mode,
                                     const std::string& code, int64_t effectiveAt, int64_t expireAt) {
    ShareResMgr* shares = userContext()->getShareResMgr();
    ShareLinkNode link;
    // Creating the link sets only its mode; role, code and times follow in a second call. That
    // call's answer is returned, so the caller gets the link as changed. If it fails, the node
    // comes back unfilled.
    EXPECT_EQ(shares->addShareLink(folderId, mode, link), 0);
    ShareLinkNodeEx changes;
    changes.role = role;
    changes.accessCodeMode = mode;
    changes.plainAccessCode = code;
    changes.effectiveAt = effectiveAt;
    changes.expireAt = expireAt;
    ShareLinkNode changed;
    EXPECT_EQ(shares->modifyShareLink(folderId, link.id, changes, changed), 0);
    return changed;
}

Vessa::UIFileNode SendLinkTest::folderItem(int64_t folderId, const std::wstring& name) {
    Vessa::UIFileNode item;
    item.fileInfo.id = folderId;
    item.fileInfo.name = name;
    item.fileInfo.type = 0;
    item.userContext = userContext();
    return item;
}

Vessa::SendShareLinkDialog* SendLinkTest::open(const ShareLinkNode& link, const Vessa::UIFileNode& item) {
    // Assigning here destroys a dialog opened earlier, so pointers to it or its controls end with
    // this call.
    dialog_ = std::make_unique<Vessa::SendShareLinkDialog>(userContext(), &link, &item);
    EXPECT_NE(dialog_->Create(nullptr, L"SendShareLink", 0x96C80000, WS_EX_WINDOWEDGE), nullptr);
    dialog_->CenterWindow();
    dialog_->ShowWindow(true, true);
    // Lets the window process its pending messages before a test reads positions or focus.
    pump();
    return dialog_.get();
}

bool SendLinkTest::dialogClosed() const {
    // False when no dialog was ever opened, so a test cannot mistake that for a closed one.
    return dialog_ && (dialog_->GetHWND() == nullptr || !IsWindow(dialog_->GetHWND()));
}

void SendLinkTest::expectBusyWindow() { onModal(L"CommonLoadingFrame", [](CWindowWnd&) {}); }

void SendLinkTest::expectNotice() {
    onModal(L"VessaNoticeMsgFrame", [this](CWindowWnd&) {
        // The text is read before OK is clicked, because the click closes the box. A missing label
        // is recorded as an empty string, so the number of entries still equals the number of
        // notices. The list grows through the whole test.
        CControlUI* text = ctl(L"text_noticemsg");
        noticeTexts_.push_back(text != nullptr ? std::wstring(text->GetText().GetData()) : std::wstring());
        EXPECT_TRUE(click(L"btn_ok"));
    });
}

void SendLinkTest::enterRecipients(const std::wstring& text) {
    ASSERT_TRUE(click(L"SendShareLink_users"));
    type(text + L"\r");
    pump();
}

void SendLinkTest::clearRecipientEdit() {
    // The focus moves to the message first, so the edit is emptied in its unfocused state. Tests
    // click it again before typing.
    ASSERT_TRUE(click(L"SendShareLink_messsage"));
    static_cast<Vessa::CSearchTxtUI*>(ctl(L"SendShareLink_users"))->setSearchText(L"");
    pump();
}

std::wstring SendLinkTest::usersText() const {
    auto* edit = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"SendShareLink_users"));
    // A missing control gives the same empty string as an empty edit.
    return edit != nullptr ? std::wstring(edit->GetText().GetData()) : std::wstring();
}

std::vector<std::wstring> SendLinkTest::chipTexts() const {
    std::vector<std::wstring> texts;
    for (const ShareNode& record : dialog_->chosenRecipients()) texts.push_back(zplat::utf8ToWide(record.sharedUserEmail));
    // The chips' delete buttons are numbered from 1 without gaps.
    int shown = 0;
    while (ctl((L"userDelete_" + std::to_wstring(shown + 1)).c_str()) != nullptr) ++shown;
    // Each chosen recipient has its chip.
    EXPECT_EQ(static_cast<size_t>(shown), texts.size());
    return texts;
}

int SendLinkTest::windowHeight() const {
    RECT r{};
    GetWindowRect(dialog_->GetHWND(), &r);
    return r.bottom - r.top;
}

Json::Value SendLinkTest::mails() { return cloud().request("GET", "/__control/mails").json()["mails"]; }

std::vector<std::string> SendLinkTest::mailedAddresses() {
    std::vector<std::string> out;
    for (const Json::Value& m : mails()) out.push_back(m["to"].asString());
    return out;
}

// Counts requests and not accepted mails, so 0 means that sending was not even tried.
int SendLinkTest::mailRequests() { return cloud().countRequests("/uam/api/v2/mails"); }

}  // namespace sharelinktest
