// The update prompt with the real update service run by the service manager, the user signed in
// to the test cloud that offers the update: the prompt's layouts and results, the installation
// handed over, and the ports and peers the prompt refuses to talk to.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "cloudwire/model/LoginInfo.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "tools/testkit/FreePort.h"
#include "tools/testkit/ProgramRun.h"
#include "zivra/shell/UpgradeFrame.h"
#include "zivra/shell/tests/UpdateServiceFixture.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using namespace DuiLib;

// The window class name by which the tests script the modal prompt and check that it is gone.
const wchar_t kPrompt[] = L"VessaUpgradeFrame";

// The notes and the address differ from what the server offers, so a test can tell which source
// the frame used.
UpdateInfoNew offered(int64_t forceUpdate, bool checkWithService) {
    UpdateInfoNew info;
    info.version = "9.9.9.9";
    info.forceUpdate = forceUpdate;
    info.versionInfo = "fallback notes";
    info.downloadUrl = "https://fallback.example/package.zip";
    info.checkWithService = checkWithService ? 1 : 0;
    return info;
}

// A loopback listener: whether anyone connected to it, and how many bytes they sent.
class Listener {
public:
    // Binding to port 0 lets the system choose a free port, which getsockname() then reads back.
    // port_ stays 0 when a step fails.
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(fd_); }
    int port() const { return port_; }
    int fd() const { return fd_; }
    // -1 when nobody connected, else the bytes the connection carried until it closed.
    int received() const {
        // Does not wait: a connection already made sits in the listen queue and is seen here even
        // though nobody has accepted it yet. Call it once the other side has had its chance to
        // connect.
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) != 1) return -1;
        const int peer = accept(fd_, nullptr, nullptr);
        if (peer < 0) return -1;
        int total = 0;
        char buffer[256];
        pollfd q{peer, POLLIN, 0};
        // Ends when the peer closes, on a read error, or after two seconds without data, so a
        // silent peer that stays connected cannot block the test.
        while (poll(&q, 1, 2000) == 1) {
            const ssize_t n = read(peer, buffer, sizeof buffer);
            if (n <= 0) break;
            total += static_cast<int>(n);
        }
        close(peer);
        return total;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

void setMachinePort(int port) {
    HKEY key = nullptr;
    ASSERT_EQ(0, RegCreateKeyExW(HKEY_LOCAL_MACHINE, Vessa::kSettingKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                 nullptr));
    const std::wstring text = std::to_wstring(port);
    // Registry text is written with its terminating null, so port 8080 takes five characters.
    RegSetValueExW(key, L"UpdatePort", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Taking the message out of the queue matters as much as seeing it: a quit left behind would be
// counted for the next prompt. The code is left untouched when no quit was posted.
bool quitPosted(WPARAM* code = nullptr) {
    MSG quit{};
    if (!PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
    if (code != nullptr) *code = quit.wParam;
    return true;
}

class UpgradeFrameTest : public shelltest::UpdateServiceTest {
protected:
    void setUpdateType(int value) {
        // Reading back with the default -7, which no test uses as a setting, shows that the value
        // was really stored: a missing entry could not pass for 0.
        Vessa::setUserConfigValue(L"SETTINGS", L"UpdateType", value);
        ASSERT_EQ(value, Vessa::getUserConfigValue(L"SETTINGS", L"UpdateType", -7)) << "the user's settings";
    }
    int buttonPadding() { return ctl(L"btn_upgrade")->GetPadding().left; }
    bool declineShown() { return ctl(L"btn_noupgrade")->IsVisible(); }
};

// Layouts and what closing does, by the update's kind and the user's setting. No service is
// needed to show the prompt itself.
TEST_F(UpgradeFrameTest, TheButtonsAndTheCloseFollowWhetherTheUpdateIsMandatory) {
    // The skin's own left padding is moved from 94 to 60, so that a 94 seen later must have been
    // set by the frame and a 60 means that it left the skin alone.
    editSkin("UpgradeDailog.xml", "padding=\"94,0,0,0\"", "padding=\"60,0,0,0\"");
    // Either forceUpdate 1 or setting 1 makes the update mandatory: no decline button, padding
    // 144, and closing gives 0 and quits the program. The other rows give 2 and the program goes
    // on.
    struct Case {
        const char* what;
        int64_t forceUpdate;
        int setting;
        const wchar_t* button;
        bool declineVisible;
        int padding;
        int result;
        bool quits;
    } cases[] = {
        {"mandatory by the server, closed", 1, 0, L"btn_close", false, 144, 0, true},
        {"mandatory by the setting, closed", 0, 1, L"btn_close", false, 144, 0, true},
        {"optional, closed", 0, 0, L"btn_close", true, 94, 2, false},
        {"optional, declined", 0, 0, L"btn_noupgrade", true, 94, 2, false},
        {"another kind with a setting keeps the skin", 2, 2, L"btn_noupgrade", true, 60, 2, false},
        {"another kind without a setting", 2, 0, L"btn_close", true, 94, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setUpdateType(c.setting);
        const UpdateInfoNew info = offered(c.forceUpdate, false);
        Vessa::UpgradeFrame frame(userContext(), nullptr, &info);
        bool shown = false;
        // The handler has to be in place before showPrompt(), which does not return until the
        // window is closed; the click at the handler's end closes it. The flag proves that the
        // handler ran at all.
        onModal(kPrompt, [&](CWindowWnd& window) {
            pump();
            shown = true;
            RECT r{};
            GetWindowRect(window.GetHWND(), &r);
            EXPECT_EQ(400, r.right - r.left);
            EXPECT_EQ(205, r.bottom - r.top);
            EXPECT_EQ(0u, GetWindowLongW(window.GetHWND(), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME));
            EXPECT_TRUE(ctl(L"btn_upgrade")->IsVisible());
            EXPECT_EQ(c.declineVisible, declineShown());
            EXPECT_EQ(c.padding, buttonPadding());
            EXPECT_TRUE(click(c.button));
        });
        EXPECT_EQ(c.result, frame.showPrompt());
        EXPECT_TRUE(shown);
        // This also clears the quit message of a mandatory case before the next case starts.
        EXPECT_EQ(c.quits, quitPosted());
        EXPECT_EQ(nullptr, FindWindowW(kPrompt, nullptr)) << "the window goes, the frame stays";
    }
}

TEST_F(UpgradeFrameTest, TheOfferedUpdateIsHandedToTheServiceAndTheProgramQuits) {
    // The offer and the running service come before the frame, because the frame connects while it
    // is being constructed.
    ASSERT_TRUE(offerUpdate());
    ASSERT_TRUE(startService()) << serviceLog();
    setUpdateType(0);
    const UpdateInfoNew info = offered(0, true);
    Vessa::UpgradeFrame frame(userContext(), nullptr, &info);
    ASSERT_TRUE(frame.isConnected());
    // The notes are the server's, as UTF-16 text with its mark.
    const std::string notes = testkit::readFile(drivePath("temp/UpgradeVessaBackUp.ini"));
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ("\xFF\xFE", notes.substr(0, 2));
    EXPECT_EQ(std::wstring(L"C:\\temp\\UpgradeVessaBackUp.ini"), frame.notesPath());
    EXPECT_NE("https://fallback.example/package.zip", frame.packageUrl()) << "the server's address";

    onModal(kPrompt, [&](CWindowWnd&) {
        pump();
        EXPECT_TRUE(declineShown());
        EXPECT_TRUE(click(L"btn_upgrade"));
    });
    EXPECT_EQ(0, frame.checkAndShow());
    // Starts at a value other than 0, so that the 0 checked below must come from the quit message.
    WPARAM code = 99;
    EXPECT_TRUE(quitPosted(&code));
    EXPECT_EQ(0u, code);
    // The installer is started by the service, outside this process, so its record may appear only
    // after checkAndShow() has returned.
    ASSERT_TRUE(testkit::pollUntil([&] { return !installerRecord().empty(); }, 60000)) << serviceLog();
    // The record holds the user id the installer ran under and its arguments: for user 1000 it
    // reads "1000 /U". The installer thus ran as the signed-in user.
    EXPECT_EQ(std::to_string(getuid()) + " /U\n", installerRecord());
}

TEST_F(UpgradeFrameTest, NoNewerVersionShowsNothing) {
    ASSERT_TRUE(offerUpdate());
    setMainVersion(L"9.9.9.9");
    ASSERT_TRUE(startService()) << serviceLog();
    const UpdateInfoNew info = offered(0, true);
    Vessa::UpgradeFrame frame(userContext(), nullptr, &info);
    ASSERT_TRUE(frame.isConnected());
    EXPECT_EQ(Vessa::kUpgradeNotShown, frame.checkAndShow());
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(UpgradeFrameTest, NotYetConnectedItConnectsAndShowsThePromptWithoutAsking) {
    ASSERT_TRUE(offerUpdate());
    setMainVersion(L"9.9.9.9");  // the service would answer "no update"
    const UpdateInfoNew info = offered(0, true);
    Vessa::UpgradeFrame frame(userContext(), nullptr, &info);
    EXPECT_FALSE(frame.isConnected());
    // A failed attempt does not spoil the frame: the same object connects on the next call, once
    // the service runs.
    EXPECT_EQ(Vessa::kUpgradeNotShown, frame.checkAndShow()) << "no service yet";
    ASSERT_TRUE(startService()) << serviceLog();
    // This call makes the connection and goes straight to the prompt, which is why one appears
    // although both versions are 9.9.9.9. The call after it asks the service and shows nothing.
    onModal(kPrompt, [&](CWindowWnd&) { EXPECT_TRUE(click(L"btn_noupgrade")); });
    EXPECT_EQ(Vessa::kUpgradeDeclined, frame.checkAndShow());
    EXPECT_TRUE(frame.isConnected());
    // Connected, it asks the service from now on.
    EXPECT_EQ(Vessa::kUpgradeNotShown, frame.checkAndShow());
}

// The port is taken from the machine's key only, and only a listener of root or of this user
// hears anything: the token is never sent before that check.
TEST_F(UpgradeFrameTest, PortsOfTheUserKeyAndListenersOfOtherUsersAreRefused) {
    {
        // No service was started in this test, so the machine's key has no port and the user's key
        // holds the only one.
        Listener listener;
        ASSERT_NE(0, listener.port());
        ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"UpdatePort", std::to_wstring(listener.port())));
        const UpdateInfoNew info = offered(0, true);
        Vessa::UpgradeFrame frame(userContext(), nullptr, &info);
        EXPECT_FALSE(frame.isConnected());
        EXPECT_EQ(Vessa::kUpgradeNotShown, frame.checkAndShow());
        EXPECT_EQ(-1, listener.received()) << "nobody connected";
    }
    {
        // A listener of this user under the machine's key is connected to (it hangs up on the
        // first request, so the clean-up call fails, which leaves the connection counted as made).
        // It waits for that request: a socket closed before the client looks up its owner has no
        // owner left to find.
        Listener listener;
        setMachinePort(listener.port());
        // The frame connects and sends its request inside its constructor, on this thread, so
        // accepting and hanging up need a thread of their own.
        std::thread hangUp([&] {
            const int peer = accept(listener.fd(), nullptr, nullptr);
            if (peer < 0) return;
            char request[64];
            (void)recv(peer, request, sizeof request, 0);
            close(peer);
        });
        const UpdateInfoNew info = offered(0, true);
        Vessa::UpgradeFrame frame(userContext(), nullptr, &info);
        // Joined before the listener goes out of scope, because the thread uses its descriptor.
        hangUp.join();
        EXPECT_TRUE(frame.isConnected());
    }
    // Only the part below needs root, to change the user of the child; the two checks above have
    // already run.
    if (getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    // One pipe brings the child's port to the parent, the other brings back what its listener
    // received.
    int ready[2], report[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(report));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit() on each path, so the copied test framework and fixture are
    // not torn down a second time. The codes 3, 4 and 5 tell which step failed.
    if (child == 0) {
        // The group goes first, as the right to change it is lost with the root user id. The
        // listener is made after both, so that its socket belongs to the other user.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        Listener listener;
        const int port = listener.port();
        if (write(ready[1], &port, sizeof port) != sizeof port) _exit(4);
        // Waits here for the connection, because received() itself looks only once.
        pollfd p{listener.fd(), POLLIN, 0};
        poll(&p, 1, 30000);
        const int got = listener.received();
        if (write(report[1], &got, sizeof got) != sizeof got) _exit(5);
        _exit(0);
    }
    int port = 0;
    ASSERT_EQ(static_cast<ssize_t>(sizeof port), read(ready[0], &port, sizeof port));
    setMachinePort(port);
    const UpdateInfoNew info = offered(0, true);
    Vessa::UpgradeFrame frame(userContext(), nullptr, &info);
    EXPECT_FALSE(frame.isConnected());
    EXPECT_EQ(Vessa::kUpgradeNotShown, frame.checkAndShow());
    // Neither -1 (nobody connected) nor a byte count, so a value that was never filled in cannot
    // pass.
    int got = -2;
    ASSERT_EQ(static_cast<ssize_t>(sizeof got), read(report[0], &got, sizeof got));
    EXPECT_EQ(0, got) << "connected and left without a byte";
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], report[0], report[1]}) close(fd);
}

TEST_F(UpgradeFrameTest, ANotesFileHeldElsewhereIsNotRewritten) {
    const std::string path = drivePath("temp/UpgradeVessaBackUp.ini");
    ASSERT_TRUE(testkit::writeFile(path, "kept"));
    // Share mode 0 denies every other open of the file while this handle exists, so the first
    // SaveConfig() leaves the text as it was. After CloseHandle() the same call replaces it with
    // UTF-16 text.
    HANDLE held = CreateFileW(L"C:\\temp\\UpgradeVessaBackUp.ini", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    const UpdateInfoNew info = offered(0, false);
    Vessa::UpgradeFrame frame(userContext(), nullptr, &info);
    std::string url;
    frame.SaveConfig(url, info);
    EXPECT_EQ("kept", testkit::readFile(path));
    CloseHandle(held);
    frame.SaveConfig(url, info);
    EXPECT_EQ("\xFF\xFE", testkit::readFile(path).substr(0, 2));
}

// Later calls give back the first object and ignore their arguments, even a null user context.
TEST_F(UpgradeFrameTest, TheFirstInstanceIsTheOneOfTheProcess) {
    UpdateInfoNew first = offered(1, false);
    Vessa::UpgradeMgr* one = Vessa::UpgradeMgr::getInstance(userContext(), nullptr, &first);
    UpdateInfoNew second = offered(0, false);
    EXPECT_EQ(one, Vessa::UpgradeMgr::getInstance(nullptr, nullptr, &second));
    // With the setting at 0, only the forceUpdate 1 of the first update can hide the decline
    // button; the second update would show it.
    setUpdateType(0);
    onModal(kPrompt, [&](CWindowWnd&) {
        EXPECT_FALSE(declineShown()) << "still the first, mandatory update";
        EXPECT_TRUE(click(L"btn_close"));
    });
    EXPECT_EQ(0, one->showPrompt());
    EXPECT_TRUE(quitPosted());
}

}  // namespace
