/*
 * Builds the surroundings a tray test needs and gives it ways to look at what the client left
 * behind. SetUp clears the shared test cloud, points the client's folders at the test's own drive
 * and writes the fault-report settings, all before a window exists; the test then calls
 * createFrame itself. TearDown takes things down in the reverse direction, window first and
 * environment last. The remaining helpers read results from outside the client: names in folders,
 * entries of zip files and the reports that reached the cloud.
 */
#include "zivra/shell/tests/TrayFixture.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <filesystem>

#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/WorkModeMgr.h"
#include "platform/clock/Clock.h"
#include "platform/fs/FileSystem.h"
#include "tools/testcloud/FaultReportSecret.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/patchstore/PatchstoreMgr.h"
#include "zivra/testkit/fakes/ShellFakes.h"

namespace zivratest {

// Records the number before MainFrame acts on the message. The lock is released before that call,
// because handling may bring in another WM_COPYDATA on the same thread and std::mutex cannot be
// locked twice.
LRESULT RecordingMainFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_COPYDATA && lParam != 0) {
        std::lock_guard<std::mutex> hold(lock_);
        numbers_.push_back(static_cast<int>(reinterpret_cast<COPYDATASTRUCT*>(lParam)->dwData));
    }
    return MainFrame::HandleMessage(uMsg, wParam, lParam);
}

// Returns a copy taken under the lock, so the caller can walk it while further notifications
// arrive.
std::vector<int> RecordingMainFrame::coreNotifications() const {
    std::lock_guard<std::mutex> hold(lock_);
    return numbers_;
}

void TrayTest::SetUp() {
    ProgramWindowTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
    // checked here to stop the rest.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sessiontest::SharedCloud::get().started);
    // The cloud object is shared between tests, so earlier state has to go. A test that waits for
    // exactly one received report would be upset by a leftover.
    ASSERT_TRUE(cloud().reset());
    cloud().clearScripts();
    cloud().clearFaults();
    ASSERT_EQ(200, cloud().request("DELETE", "/__control/faultReports").status);
    Json::Value check(Json::objectValue);
    check["check"] = true;
    ASSERT_EQ(200, cloud()
                       .request("POST", "/__control/faultReports",
                                Json::writeString(Json::StreamWriterBuilder(), check))
                       .status);
    localAppData_.reset(new testkit::ScopedEnv("ZIVRA_LOCALAPPDATA", drivePath("local")));
    installDir_.reset(new testkit::ScopedEnv("ZIVRA_INSTALL_DIR", installPath("")));
    ASSERT_TRUE(sessiontest::prepareClientFolders(installPath(""), drivePath("local")));
    std::string ini = testkit::readFile(installPath("Config.ini"));
    // Appended to the existing text, so the other sections stay. That text has to end with a line
    // end, or the section header would join its last line.
    ini += "[FAULTREPORT]\r\nFaultReportUrl=" + cloud().baseUrl() +
           "\r\nAuthText=" + testcloud::kFaultReportAuthText +
           "\r\nAuthKeySuffix=" + testcloud::kFaultReportKeySuffix + "\r\nLogSize=1000\r\n";
    ASSERT_TRUE(testkit::writeFile(installPath("Config.ini"), ini));
    ASSERT_TRUE(SetCurrentDirectoryW(installFolder().c_str()));
    clearRecordedCalls();
    // Replacing the whole script drops whatever an earlier test set; the sign-in is then put back
    // for alice.
    shellScript() = ShellScript();
    shellScript().signIn = [](UserContext* context) { return signInWith(context, "alice", "alice-pass"); };
    // Static, so a value left by an earlier test would still be there.
    Vessa::LoginFrame::loginSucceeded_ = false;
}

// The window goes before the managers it works with, and the environment variables are restored
// last so the folders still resolve during the shutdown. The clock is reset because tests may
// speed it up.
void TrayTest::TearDown() {
    closeFrame();
    zplat::setClockSpeed(1);
    PatchstoreMgr::release();
    UserContextMgr::releaseInstance();
    ProgramWindowTest::TearDown();
    installDir_.reset();
    localAppData_.reset();
}

testcloud::TestCloud& TrayTest::cloud() { return sessiontest::SharedCloud::get().cloud; }

RecordingMainFrame& TrayTest::createFrame() {
    // Held in frame_ before Create runs, so frame() already answers while the window is being
    // created.
    frame_.reset(new RecordingMainFrame());
    frame_->Create(nullptr, L"Zivra", WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW | WS_EX_STATICEDGE, 0, 0, 0, 0);
    // A new administrator's first mouse move would open the modal first-run backup guide 100 ms
    // later, in whichever pump of the test comes next: the guide has its own test.
    frame_->firstRunGuidePending = false;
    return *frame_;
}

::testing::AssertionResult TrayTest::switchWorkMode(int mode) {
    // Without a window there is no session to switch, which counts as a failure. A zero result
    // only means the request was accepted; the mode itself is then waited for, up to 30000 ms.
    WorkModeMgr* modes = frame_ != nullptr ? frame_->userContext->getWorkmodeMgr() : nullptr;
    if (modes == nullptr || modes->changeWorkMode(mode) != 0)
        return ::testing::AssertionFailure() << "no switch";
    return waitFor([&] { return modes->getWorkMode() == mode; }, 30000);
}

// May be called again after the window is gone, as TearDown does.
void TrayTest::closeFrame() { frame_.reset(); }

// An empty argument gives the folder itself without a trailing slash.
std::string TrayTest::dataPath(const std::string& relative) const {
    return drivePath("local/Zivra" + (relative.empty() ? std::string() : "/" + relative));
}

std::string TrayTest::uploadPath(const std::string& relative) const {
    return drivePath("local/Zivra_LogsAndZip/Zivra_LogZip" +
                     (relative.empty() ? std::string() : "/" + relative));
}

std::vector<std::string> TrayTest::namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a missing folder gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Asks the cloud afresh on each call, so it can be polled inside waitFor.
Json::Value TrayTest::receivedReports() {
    const testcloud::HttpResult reply = cloud().request("GET", "/__control/faultReports");
    return reply.json()["reports"];
}

// An archive that cannot be opened gives the same empty list as one without entries.
std::vector<std::string> TrayTest::zipEntries(const std::string& path) {
    std::vector<std::string> names;
    unzFile archive = unzOpen64(path.c_str());
    if (archive == nullptr) return names;
    for (int at = unzGoToFirstFile(archive); at == UNZ_OK; at = unzGoToNextFile(archive)) {
        char name[512];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK)
            names.push_back(name);
    }
    unzClose(archive);
    std::sort(names.begin(), names.end());
    return names;
}

std::string TrayTest::zipEntry(const std::string& path, const std::string& entry) {
    std::string bytes;
    unzFile archive = unzOpen64(path.c_str());
    if (archive == nullptr) return bytes;
    // The 1 makes the name match case-sensitive. A missing entry gives an empty string, just like
    // an empty one.
    if (unzLocateFile(archive, entry.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(archive) == UNZ_OK) {
        char block[4096];
        int got = 0;
        while ((got = unzReadCurrentFile(archive, block, sizeof block)) > 0) bytes.append(block, got);
        unzCloseCurrentFile(archive);
    }
    unzClose(archive);
    return bytes;
}

}  // namespace zivratest
