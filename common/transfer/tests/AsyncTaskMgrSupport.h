#pragma once
// The transfer manager's tests: the signed-in session of the transfer events' tests with its own
// transfer manager initialised (its tables under the user's data folder), the tests' copying
// transmitters behind the creation point, and helpers that queue local copies as groups.
#include <cstdint>
#include <string>
#include <vector>

#include "common/resources/Path.h"
#include "common/transfer/AsyncTaskMgrImpl.h"
#include "common/transfer/tests/TransferEventsSupport.h"
#include "common/transfer/tests/TransferTestSupport.h"

namespace transfertest {

// Files of the sizes under the folder (relative to the Linux folder behind C:); their Windows paths.
std::vector<std::wstring> makePatternFiles(const std::string& driveRoot, const std::string& folder,
                                           const std::vector<int64_t>& sizes);
// The Linux path of a Windows path on the test's drive.
std::string linuxPathOf(const std::wstring& windowsPath);
// Whether two files hold the same bytes.
bool sameFileContent(const std::string& a, const std::string& b);

class AsyncTaskMgrTest : public TransferEventsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    AsyncTaskMgrImpl* manager() { return manager_; }
    TransTableMgr* managerTables() { return manager_->tables(); }

    // A local item as the queueing operations take it.
    static Path local(const std::wstring& path, int type);
    // A remote folder of alice.
    static Path remoteFolder(int64_t id);

    // A folder group of the type whose items copy the given local files into the local folder
    // out (made when missing); written as the queueing would leave it after the scan.
    void queueCopies(const std::wstring& groupId, int type, const std::vector<std::wstring>& files,
                     const std::wstring& out);
    // A single-file group that copies file into out.
    void queueCopy(const std::wstring& groupId, int type, const std::wstring& file, const std::wstring& out);
    // Files of the sizes under the folder (relative Linux path); their Windows paths.
    std::vector<std::wstring> makeFiles(const std::string& folder, const std::vector<int64_t>& sizes);
    // The Linux path of a Windows path on the test's drive.
    static std::string linuxPath(const std::wstring& windowsPath);
    // Whether two files hold the same bytes.
    static bool sameContent(const std::string& a, const std::string& b);

    // Switches the transfers on (online) and waits until both group tables are empty.
    bool runUntilEmpty(std::chrono::milliseconds deadline = std::chrono::seconds(60));
    int groupsLeft();
    // The stored group row, or null.
    std::shared_ptr<st_AsyncTransRootNode> group(const std::wstring& groupId);
    // The stored item row of the manager's tables, or null.
    std::shared_ptr<st_AsyncTransDetailNode> item(const std::wstring& groupId, const std::wstring& source);

private:
    AsyncTaskMgrImpl* manager_ = nullptr;
};

}  // namespace transfertest
