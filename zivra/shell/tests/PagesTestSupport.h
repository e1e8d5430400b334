#pragma once
// What the shell's page tests share: the signed-in user recorded as the program records it, with
// the folder of its settings file, so that the per-user settings read and write.
#include <memory>
#include <string>
#include <vector>

#include "tools/testkit/TempDir.h"

class UserContext;

namespace shelltest {

// Records the context's user as "UserID" and makes the folder of its Config.ini; false when the
// user has no settings file path.
bool recordSignedInUser(UserContext* userContext);

// The threads of this process now.
int threadCount();

// While it lives, the user's opener of addresses and pages (what the file manager stand-in starts
// for a page) is the recording tool in a folder of its own: each start leaves its arguments.
class BrowserRecorder {
public:
    // recorderTool: the built recording tool.
    explicit BrowserRecorder(const std::string& recorderTool);
    // The arguments of each start so far.
    std::vector<std::vector<std::string>> runs() const;

private:
    testkit::TempDir folder_;
    std::unique_ptr<testkit::ScopedEnv> explorer_;
};

}  // namespace shelltest
