#pragma once
// zivratest::PageWindowTest: the fixture of the main window's pages. Each test case gets the real
// main window (Vessa::MainFrame), created as the program creates it and signed in to the test
// cloud through the login double as account() ("<name>-pass"), so that the pages are the ones
// the main window makes and keeps, over the skins and texts that ship (ProgramWindowTest). Pages
// that are not built yet stay the recording stand-ins (zivra/testkit/fakes).
//
// After the sign-in the test's own Config.ini values are written (PersonalOnOff 1 unless
// personalOnOff() says otherwise, then configValues()), and the cloud's journal is emptied, so a
// test sees the requests of its own steps. Tests assert controls, the main window's notice strip,
// the notice boxes, the core notifications the main window received and the server's state.
//
// Control notifications and core notifications reach the pages the way the main window delivers
// them. While the main window does not route them itself yet, the kit's frame hands the pages'
// prefixed control notifications to the page's executeFunc and the recycle bin's numbers to its
// slots, as the main window will (kShellRoutesPages).
//
// A program of these tests links the shell, the login double, the stand-ins and the real page
// libraries, over the session tests' support with ENABLE_EXPORTS (zivra/testkit/CMakeLists.txt).
#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/session/NotifyMsg.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TempDir.h"
#include "zivra/testkit/ProgramWindowTest.h"

class UserContext;

namespace Vessa {
class CommonFileDialogTreeNode;
class MainFrame;
}

namespace zivratest {

class PageMainFrame;

// Whether the main window routes control notifications and core notifications to the pages
// itself; until it does, the kit's frame does it in its place.
constexpr bool kShellRoutesPages = true;

class PageWindowTest : public ProgramWindowTest {
protected:
    PageWindowTest();
    ~PageWindowTest() override;
    void SetUp() override;
    void TearDown() override;

    // ---- what the test chooses ----
    virtual std::string account() const { return "alice"; }
    virtual int personalOnOff() const { return 1; }
    // Further SETTINGS values of the user's Config.ini, written after the sign-in.
    virtual std::map<std::wstring, std::wstring> configValues() const { return {}; }
    // Whether SetUp starts the main window; a test that must choose the backend first says no and
    // calls startMainWindow itself.
    virtual bool startsInSetUp() const { return true; }
    // Creates the main window, signs in and writes the test's settings (fatal failures on error).
    void startMainWindow();

    // ---- the main window ----
    Vessa::MainFrame& mainFrame();
    DuiLib::CPaintManagerUI& mainManager();
    UserContext* userContext();
    // The signed-in user's own id.
    int64_t ownId();

    // ---- controls of the main window ----
    // Whether the control of that name is there and visible.
    bool shown(const wchar_t* name) const;
    // The control's text; empty where there is no such control.
    std::wstring text(const wchar_t* name) const;

    // ---- the main window's notice strip ----
    // The text the strip shows; empty while it is hidden.
    std::wstring stripText();
    // The strip type its colours show (0 success, 3 warning, 4 failure); -1 while hidden.
    int stripType();
    void hideStrip();

    // ---- notice boxes ----
    // The next notice box is answered with OK (accept) or Cancel; its text key's text is kept.
    void answerNotice(bool accept);
    // The texts of the notice boxes answered so far, in order.
    const std::vector<std::wstring>& answeredNotices() const { return answeredNotices_; }
    std::wstring msgText(const wchar_t* key) const { return messageText(L"MSGDESC", key); }
    std::wstring commonText(const wchar_t* key) const { return windowText(L"COMMON", key); }

    // ---- core notifications the main window received ----
    std::vector<NotifyMsg> received(int number) const;
    ::testing::AssertionResult waitForReceived(int number, size_t count, int realMs = 60000);

    // ---- the server ----
    testcloud::TestCloud& cloud();
    // An access token of the account, for requests beside the program.
    std::string tokenOf(const std::string& account);
    // A folder of the owner made as the account (0 when refused).
    int64_t makeFolder(int64_t owner, int64_t parent, const std::string& name, const std::string& as = "alice");
    // Children named prefix + index of one kind (0 folder, 1 file), in one request; with trashed
    // they go to the trash at once, and with parentGone their folder then goes for good. Their ids
    // in index order.
    // Nodes planted beside the program as the body describes them (owner, parent, count, prefix,
    // type and what else the test cloud's node route takes); their ids.
    std::vector<int64_t> seedNodes(const Json::Value& body);
    std::vector<int64_t> makeChildren(int64_t owner, int64_t parent, int count, const std::string& prefix, int type,
                                      bool trashed = false, bool parentGone = false);
    // Moves a node to the trash as the account; true when the server took it.
    bool trashNode(int64_t owner, int64_t id, int type, const std::string& as = "alice");
    // A request as the account; the reply's JSON (null when none).
    Json::Value serverCall(const std::string& method, const std::string& path, const Json::Value& body,
                           const std::string& as = "alice", int* status = nullptr);
    // The journal entries whose method matches and whose path contains the text, in order.
    std::vector<Json::Value> requests(const std::string& method, const std::string& pathPart) const;
    // The next count requests of the method on paths matching the pattern are refused.
    void refuse(const std::string& method, const std::string& pathPattern, int count = 1);
    // The children of the owner's folder as the server lists them to the account: name to id.
    std::map<std::string, int64_t> serverChildren(int64_t owner, int64_t folder,
                                                  const std::string& as = "alice");
    // Their names only.
    std::set<std::string> serverNames(int64_t owner, int64_t folder, const std::string& as = "alice");
    // The server tasks the client created, their JSON bodies in order.
    std::vector<Json::Value> serverTasks() const;

    // ---- the user's opener ----
    // The opener replaced, until TearDown, by a script that appends each start's argument count
    // and then its arguments, one a line, to a record on drive C:.
    void recordOpener();
    // The record so far; empty before the first start.
    std::string openerRecord() const;

    // ---- the folder picker, from the actions of its window (onModal) ----
    // Waits, moving the clock on, until the picker's tree holds a node of that name among its
    // items; the first such node, or null (a failed expectation) when none came.
    Vessa::CommonFileDialogTreeNode* waitForPickerNode(const std::wstring& name);
    // The node selected, clicked and double-clicked, which opens it as the user does.
    void openPickerNode(Vessa::CommonFileDialogTreeNode* node);
    // The node (when there is one) selected and clicked and the picker's button pressed ("ok",
    // "copy", "move"); then the window is closed if it still stands.
    void choosePickerNode(Vessa::CommonFileDialogTreeNode* node, const wchar_t* button,
                          DuiLib::CWindowWnd& window);

private:
    friend class PageMainFrame;
    void record(const NotifyMsg& msg);

    std::unique_ptr<PageMainFrame> frame_;
    std::unique_ptr<testkit::ScopedEnv> localAppData_;
    std::unique_ptr<testkit::ScopedEnv> installDir_;
    std::unique_ptr<testkit::ScopedEnv> opener_;
    std::string openerRecord_;
    std::wstring oldCurrent_;
    std::map<std::string, std::string> tokens_;
    std::vector<NotifyMsg> received_;
    std::vector<std::wstring> answeredNotices_;
};

}  // namespace zivratest
