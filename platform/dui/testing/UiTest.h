#pragma once
// dui::test::UiTest: the fixture of window tests. Each test gets a temporary install folder on
// drive C: (skins under "skin\", key-as-text language files under "Language\"), a registry and
// runtime folder of its own, the headless backend with the fixed metric, the platform clock that
// advance() moves on (timers come due at once), and recorders of notifications and trace lines.
//
// Input goes through the window's queue, so the window's hit testing decides who gets it:
// click("name") fails when another control covers the centre of the named one. Every wait has a
// deadline. Modal windows are scripted: onModal(class, actions) runs the actions in that class's
// next modal loop; a modal window nobody scripted fails the test and is closed at once, so a
// forgotten script never hangs the run.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "platform/shelldlg/ShellDialogs.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace dui {
namespace test {

struct Notification {
    std::wstring type;
    std::wstring sender;  // the sender's name (empty without a sender)
    WPARAM wParam;
    LPARAM lParam;
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // ---- the install folder ----
    // "C:\zivra\" (Windows form, ending with a backslash); the resource path points there.
    std::wstring installFolder() const;
    // Writes a file below the install folder (relative with "/").
    void writeFile(const std::string& relative, const std::string& content);
    // Language files whose every value is its key: "[section]" then "key=key" lines.
    void writeLanguage(const std::string& file,
                       const std::map<std::string, std::vector<std::string>>& sections);
    // The Linux path of a file below the install folder.
    std::string installPath(const std::string& relative) const;
    // The Linux path of a file anywhere on the test's drive C: ("local" for C:\local).
    std::string drivePath(const std::string& relative) const;

    // ---- finding controls (the newest window first, so a modal one wins) ----
    DuiLib::CControlUI* ctl(const wchar_t* name) const;
    DuiLib::CPaintManagerUI* managerOf(const wchar_t* name) const;
    DuiLib::CPaintManagerUI* topManager() const;

    // ---- input through the queue ----
    // keys: MK_CONTROL, MK_SHIFT held during the click (they reach the control's key state).
    ::testing::AssertionResult click(const wchar_t* name, WPARAM keys = 0);
    ::testing::AssertionResult clickAt(DuiLib::CPaintManagerUI* manager, POINT client, WPARAM keys = 0);
    ::testing::AssertionResult rightClick(const wchar_t* name);
    ::testing::AssertionResult doubleClick(const wchar_t* name);
    // Moves the mouse to the centre and rests there until the hover time has passed.
    ::testing::AssertionResult hover(const wchar_t* name);
    ::testing::AssertionResult wheel(const wchar_t* name, bool down, int notches = 1);
    ::testing::AssertionResult drag(const wchar_t* from, const wchar_t* to);
    // Characters to the focused control ("\r" is the Enter key), in the top window.
    void type(const std::wstring& text);
    // A key with modifiers (VK_CONTROL, VK_SHIFT, VK_MENU held around it).
    void key(UINT vk, const std::vector<UINT>& modifiers = {});
    // Files dropped at the centre of the named control, as the shell drops them (keys MK_CONTROL,
    // MK_SHIFT); fails when the control is covered or hidden. *effect (when given) gets what the
    // target took (DROPEFFECT_NONE when no control there accepts drops).
    ::testing::AssertionResult dropFiles(const wchar_t* name, const std::vector<std::wstring>& paths,
                                         DWORD keys = 0, DWORD* effect = nullptr);
    // A notification as if the named control had sent it (pages that react to notifications).
    ::testing::AssertionResult notify(const wchar_t* name, const wchar_t* type, WPARAM wParam = 0,
                                      LPARAM lParam = 0);

    // ---- time ----
    // Handles everything queued for the thread's windows and paints what waits. Messages pass the
    // windows' pre-message filters first, as in the program's message loop.
    void pump();
    // Moves the clock on and lets the timers that came due fire.
    void advance(int ms);
    // From now to the end of the test the clock moves only as advance() moves it (real time counts
    // a millionth), so that a timer's edge is exact: 149 ms pass without it, the next one fires it.
    // A thousandth was not enough: a loaded machine that stalls the test for a second moved the
    // clock over the edge.
    void holdClock();
    // Pumps until the condition holds, at most realMs of real time.
    ::testing::AssertionResult waitFor(const std::function<bool()>& condition, int realMs = 10000);
    // The same as the program's message loop runs: key presses become characters too (keys
    // pressed on a real X server through XTest).
    ::testing::AssertionResult waitTyping(const std::function<bool()>& condition, int realMs = 30000);

    // ---- reads ----
    const std::vector<Notification>& notifications() const { return notifications_; }
    // The types of the notifications a sender sent, in order.
    std::vector<std::wstring> notificationsOf(const wchar_t* sender) const;
    void clearNotifications() { notifications_.clear(); }
    const std::vector<std::wstring>& traced() const { return traced_; }
    // The top window drawn into a picture (the image backend's drawing of its display list).
    Picture snapshot() const;
    // A pixel of the snapshot, colour not premultiplied.
    uint32_t pixel(int x, int y) const;

    // ---- scripted menus and message boxes ----
    class MenuScript {
    public:
        explicit MenuScript(UiTest* test) : test_(test) {}
        // The next menu clicks the row of that id (through its submenu rows when it sits in one);
        // a missing or hidden row fails the test and the menu is dismissed.
        void choose(int id);
        // The next menu is closed with Escape.
        void dismiss();
        // Runs the actions in the next menu, then dismisses it (unless they closed it).
        void inspect(std::function<void(DuiLib::CMenuWnd& menu)> actions);

    private:
        UiTest* test_;
    };
    MenuScript menu() { return MenuScript(this); }
    // The next message box is answered with the button of that ID* (IDYES, IDNO, ...).
    void answerMessageBox(int id);
    // A click of that kind on the newest tray icon, handled before it returns; false without one.
    bool tray(TrayClick kind);
    // The next file dialog takes these names (relative to the folder it shows, or whole paths)
    // as OK would, with the type of that index first (-1: as it is). A choice it does not close
    // with (a question it asks that nobody scripted, a file that is not there) fails the test and
    // the dialog is cancelled.
    void answerFileDialog(std::vector<std::wstring> names, int filterIndex = -1);
    // The next file dialog is cancelled.
    void cancelFileDialog();
    // What the scripted file dialogs were asked to show, in order.
    const std::vector<zplat::FileDialogRequest>& fileDialogRequests() const { return fileDialogRequests_; }
    // The texts of the message boxes answered so far.
    const std::vector<std::wstring>& messageBoxTexts() const { return messageBoxTexts_; }

    // ---- modal windows ----
    void onModal(const std::wstring& className, std::function<void(DuiLib::CWindowWnd& window)> actions);
    // Modal windows that ran without a script (each also failed the test).
    const std::vector<std::wstring>& unscriptedModals() const { return unscripted_; }

private:
    POINT centreOf(DuiLib::CControlUI* control) const;
    ::testing::AssertionResult reachable(const wchar_t* name, DuiLib::CPaintManagerUI** manager,
                                         POINT* centre);
    void send(DuiLib::CPaintManagerUI* manager, UINT message, WPARAM wParam, LPARAM lParam);

    std::unique_ptr<testkit::TempDrives> drives_;
    std::unique_ptr<testkit::TempDir> registry_;
    std::unique_ptr<testkit::ScopedEnv> registryEnv_;
    std::vector<Notification> notifications_;
    std::vector<std::wstring> traced_;
    // A modal window can open on a busy window's own thread while the test thread scripts the
    // next one: both lists are only touched under this lock.
    std::mutex modalLock_;
    std::map<std::wstring, std::deque<std::function<void(DuiLib::CWindowWnd&)>>> modalScripts_;
    std::vector<std::wstring> unscripted_;
    std::vector<std::wstring> messageBoxTexts_;
    std::vector<zplat::FileDialogRequest> fileDialogRequests_;
};

}  // namespace test
}  // namespace dui
