#pragma once
// Recording stand-ins for the windows and pages of the main program that are not built yet: the
// page managers and the favourites window. The program links them until the real ones land; the
// tests keep them, with the login doubles (LoginFakes.cpp), the update prompt's stand-in
// (UpgradeFake.cpp) and the tray manager's and the session record's stand-ins (TrayFake.cpp), both
// for the main window's tests only: the program links the real ones. Each records its calls
// ("LoginMgr::login", "delete
// MyFileMgr", ...) in one list of the process, and answers as the script says.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/messages/WindowTypes.h"

class UserContext;

namespace zivratest {

struct ShellScript {
    // The login double's sign-in; empty: "not signed in".
    std::function<bool(UserContext*)> signIn;
    // What the update prompt answers before the sign-in (showPrompt) and after it (checkAndShow).
    int promptAnswer = 2;
    int checkAnswer = -1;
    // The folder (owner id, folder id) each page manager answers that it shows, by its name
    // ("MyFileMgr", "Share2MeMgr", "TeamSpaceMgr"); set before the test starts workers.
    std::map<std::string, std::pair<int64_t, int64_t>> shownFolders;
    // The page manager whose items take an offered thumbnail.
    std::string thumbnailTaker;
    // What the login double names as its window (getLoginWnd).
    HWND loginWindow = nullptr;
};

ShellScript& shellScript();

void recordCall(const std::string& call);
std::vector<std::string> recordedCalls();
void clearRecordedCalls();
// The position of the first recorded call that starts with the text; -1 when none.
int recordedIndex(const std::string& prefix);

// Signs the context in with the account and password through the session's sign-in; true on
// success.
bool signInWith(UserContext* userContext, const std::string& account, const std::string& password);

}  // namespace zivratest
