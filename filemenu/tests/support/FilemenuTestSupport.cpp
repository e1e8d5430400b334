/*
 * Prepares the surroundings of the menu extension's tests and turns the host program's answers and
 * the log into values a test can compare. SetUp seeds the cloud and fills the install folder, and
 * startFileManager then installs the plug-in from a fresh host session. menuCommand builds the
 * request line for a menu, and pluginItems picks the plug-in's entries out of an answer. The log
 * is read anew on each call, so a count taken earlier marks where logLinesAfter begins.
 */
#include "filemenu/tests/support/FilemenuTestSupport.h"

#include <json/json.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "tools/testkit/TempDir.h"

namespace filemenutest {

const char kClsid[] = "{C0113280-1CDF-11EC-8EB4-00D861F4FDA5}";

namespace {

// Alice and bob; bob owns two team spaces in which alice has two different roles.
const char kSeed[] = R"({
  "users": [
    {"id": 1001, "loginName": "alice", "password": "alice-pass", "name": "Alice", "email": "alice@example.test"},
    {"id": 1002, "loginName": "bob", "password": "bob-pass", "name": "Bob"},
    {"id": 1003, "loginName": "carol", "password": "carol-pass", "name": "Carol"}
  ],
  "teamspaces": [
    {"id": 5101, "name": "Uploads Team", "owner": "bob",
     "members": [{"loginName": "alice", "teamRole": "member", "role": "uploader"}]},
    {"id": 5102, "name": "Editors Team", "owner": "bob",
     "members": [{"loginName": "alice", "teamRole": "member", "role": "editor"},
                 {"loginName": "carol", "teamRole": "member", "role": "viewer"}]}
  ]
})";

}  // namespace

std::vector<MenuItem> pluginItems(const plughosts::AnswerLine& menu) {
    std::vector<MenuItem> items;
    const int count = std::atoi(menu["items"].c_str());
    for (int i = 0; i < count; ++i) {
        const std::string at = std::to_string(i);
        // Skipped entries still use up an index: owners 0, 1, 0 give items with index 0 and 2, the
        // positions "choose" expects.
        if (menu["owner" + at] != "0") continue;
        items.push_back({static_cast<size_t>(i), menu["text" + at], menu["bitmap" + at], menu["white" + at]});
    }
    return items;
}

std::string menuCommand(const std::vector<std::wstring>& paths, const std::string& flags) {
    std::string command = "menu";
    for (const std::wstring& path : paths) command += " " + plughosts::encode(path);
    if (!flags.empty()) command += " flags=" + flags;
    return command;
}

void FilemenuTest::SetUp() {
    RelayhubTest::SetUp();
    ASSERT_TRUE(cloud().reset(kSeed));
    // The port was picked and put into the environment when the fixture was constructed, so the
    // server has to listen on that same one.
    journal_.reset(new testkit::QuietJournalServer(journalPort_));
    namespace fs = std::filesystem;
    fs::create_directories(sub("ddrive"));
    // copy_file creates no folders, so "install" must already exist when this runs.
    fs::copy_file(FILEMENU_DLL, sub("install/filemenu.dll"));
    fs::permissions(sub("install/filemenu.dll"), fs::perms(0755));
    fs::copy(SHIPPED_SKIN_DIR, sub("install/skin"), fs::copy_options::recursive);
}

void FilemenuTest::TearDown() {
    RelayhubTest::TearDown();
    // Released only after the base teardown, so the journal service still answers while that runs.
    journal_.reset();
}

// Reports with ADD_FAILURE because the ASSERT macros cannot return a value; callers must check for
// null.
std::unique_ptr<HostSession> FilemenuTest::startFileManager() {
    std::unique_ptr<HostSession> host(new HostSession({"files"}));
    if (!host->started()) {
        ADD_FAILURE() << "the file manager did not start";
        return nullptr;
    }
    const plughosts::AnswerLine installed = host->send("install filemenu.dll user");
    if (!installed.ok || installed["hr"] != "0x00000000") {
        ADD_FAILURE() << "the per-user install failed: " << host->lastLine();
        return nullptr;
    }
    return host;
}

std::vector<std::string> FilemenuTest::logLines() const {
    std::vector<std::string> lines;
    std::istringstream in(testkit::readFile(sub("local/Zivra/Filemenu.log")));
    // The logger's own start and stop banners are left out: only the plug-in's lines count.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.find("LogInfo]") == std::string::npos) lines.push_back(line);
    return lines;
}

// `since` counts filtered lines, as logLines().size() does: with 5 lines and 3 seen before, the
// last 2 come back.
std::vector<std::string> FilemenuTest::logLinesAfter(size_t since) const {
    std::vector<std::string> all = logLines();
    if (since >= all.size()) return {};
    return std::vector<std::string>(all.begin() + static_cast<long>(since), all.end());
}

bool FilemenuTest::online() { return hostCommand("mode 0") == "mode 0 0"; }

}  // namespace filemenutest
