#pragma once
// The main window signed in as alice (through the login double) with the real tray manager, the
// session watch and the fault reports, in the test's own process. The install folder's Config.ini
// names the test cloud as the fault-report service with the shared secret, and a log size limit
// of 1000 bytes; the cloud refuses uploads whose authorisation does not decrypt.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TempDir.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/ProgramWindowTest.h"

namespace zivratest {

// The main window with its core notifications recorded (the numbers that reached it).
class RecordingMainFrame : public Vessa::MainFrame {
public:
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    std::vector<int> coreNotifications() const;

private:
    mutable std::mutex lock_;
    std::vector<int> numbers_;
};

class TrayTest : public ProgramWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    testcloud::TestCloud& cloud();
    // Creates the main window: its creation signs in and starts the session.
    RecordingMainFrame& createFrame();
    void closeFrame();
    RecordingMainFrame* frame() { return frame_.get(); }
    // Switches the session's work mode and waits until it is in force.
    ::testing::AssertionResult switchWorkMode(int mode);

    // The data folder and the collection folders, as Linux paths.
    std::string dataPath(const std::string& relative = "") const;
    std::string uploadPath(const std::string& relative = "") const;
    // The names in a folder (empty when it does not exist).
    static std::vector<std::string> namesIn(const std::string& folder);

    // The fault reports the cloud kept.
    Json::Value receivedReports();
    // The entry names of a zip file.
    static std::vector<std::string> zipEntries(const std::string& path);
    // One entry's bytes.
    static std::string zipEntry(const std::string& path, const std::string& entry);

    std::unique_ptr<RecordingMainFrame> frame_;
    std::unique_ptr<testkit::ScopedEnv> localAppData_;
    std::unique_ptr<testkit::ScopedEnv> installDir_;
};

}  // namespace zivratest
