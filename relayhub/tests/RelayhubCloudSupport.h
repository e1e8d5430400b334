#pragma once
// Checks made beside the client: what the test cloud holds (folder listings, file contents
// through their download addresses), the notifications a window of the test receives, and the
// local files the uploads start from.
#include <json/json.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ThriftService.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/CloudTree.h"
#include "tools/testkit/TestWindow.h"

namespace relayhubtest {

// The children of a remote folder: name -> node (as the server lists it); empty on failure.
std::map<std::string, Json::Value> cloudChildren(const testcloud::TestCloud& cloud, const std::string& token,
                                                 int64_t owner, int64_t folder);
// The content of a remote file; "<failed>" when it cannot be read.
using testkit::cloudContent;
// Whether every named file is at its place below the remote folder with the same bytes (as
// downloaded); the differences go into the reason.
bool sameFilesOnCloud(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner,
                      int64_t folder, const std::map<std::string, std::string>& files, std::string& reason);

// Scripts the test cloud to exclude the local folder from the full backup (the server's
// "backupForbiddenRule") for the next count configuration requests of the session.
bool excludeFromBackup(const testcloud::TestCloud& cloud, const std::string& windowsPath, int count = 1000);

// Files of a pattern that differs per file and per position, so a mixed-up or shifted part shows.
std::string patternContent(size_t index, size_t size);

// A window of this process that records each notification it receives as
// "<number>|<s1>|...|<s8>" (texts in UTF-8).
class NotificationWindow {
public:
    NotificationWindow();
    int64_t handle() const { return static_cast<int64_t>(reinterpret_cast<intptr_t>(thread_.hwnd())); }
    std::vector<std::string> received();
    bool has(const std::string& entry);
    int count(const std::string& entry);

private:
    LRESULT receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    std::mutex mutex_;
    std::vector<std::string> received_;
    testkit::WindowThread thread_;
};

// The follow-up of one transfer group through getTask and isTaskExist until it has left the queue.
struct GroupFollow {
    std::string group;
    bool seen = false;      // getTask answered the group at least once
    int32_t fileType = -1;  // as getTask answered it
    int32_t type = -1;
    int32_t lastExist = 0;      // the last isTaskExist answer
    int32_t lastErrorCode = 0;  // the group's error code as last seen
};
// Polls each group until isTaskExist answers -9301 for all, or the deadline passes; false then.
bool followUntilDone(std::vector<GroupFollow>& groups, int timeoutMs);

}  // namespace relayhubtest
