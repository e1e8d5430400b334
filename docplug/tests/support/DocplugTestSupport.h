#pragma once
// What the office add-in's tests share: a stand-in of the client's IPC server that keeps folders
// and transfer groups the way the client reports them (folders merged by name under a parent,
// uploads queued as groups whose state the test moves on, groups that leave the tables), and the
// fixture of the window tests: the UI fixture with the shipped skins and texts, the signed-in user
// kUser in the registry and the stand-in published.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ThriftService.h"
#include "filemenu/shared/tests/support/PluginWindowTest.h"
#include "tools/plughosts/OfficeHost.h"

namespace docplugtest {

using plugintest::kUser;

class OfficeEngine : public VessaThriftService::ThriftServiceNull {
public:
    int64_t getCurrentUserId() override { return kUser; }
    int32_t getServiceStatus() override;
    bool checkFileExist(const int64_t fileId) override;
    void createFolderNoSync(VessaThriftService::File_Node& folder, const int64_t user, const int32_t userType,
                            const int64_t parent, const std::string& name, const int32_t extraType) override;
    int32_t uploadOffice(const std::string& path, const int64_t parent, const std::string& group) override;
    void getTask(VessaThriftService::TransTask_RootNode& task, const std::string& group) override;
    int32_t isTaskExist(const std::string& group) override;
    int32_t delTask(const std::string& group) override;

    // ---- what the test sets ----
    std::atomic<int> status{0};
    std::atomic<int> uploadResult{0};
    std::string failingFolder;        // createFolderNoSync of this name answers id -1
    std::atomic<bool> answering{true};  // false: getTask answers no group, isTaskExist -1

    // ---- what the test reads and changes ----
    struct Call {
        std::string name;
        std::vector<std::string> arguments;
    };
    std::vector<Call> calls();
    int count(const std::string& name);
    // The folders made so far: "parent/name" -> id.
    std::map<std::string, int64_t> folders();
    void addFolder(int64_t id) { std::lock_guard<std::mutex> g(lock_); existing_.insert(id); }
    void removeFolder(int64_t id) { std::lock_guard<std::mutex> g(lock_); existing_.erase(id); }
    // The group's state; false when there is none.
    bool setTask(const std::string& group, int state, int64_t transferred, int64_t total, int errorCode = 0);
    // The group leaves the tables (as after a delete elsewhere, or once finished).
    void forget(const std::string& group);
    std::string lastGroup();
    bool hasTask(const std::string& group);

private:
    void record(const std::string& name, std::vector<std::string> arguments);

    std::mutex lock_;
    std::vector<Call> calls_;
    std::map<std::string, int64_t> folders_;
    std::set<int64_t> existing_;
    std::map<std::string, VessaThriftService::TransTask_RootNode> tasks_;
    std::string lastGroup_;
    int64_t nextId_ = 700;
};

// Copies the shipped skins and texts below the fixture's install folder.
void installShipped(const std::string& installFolder);

// The window fixture: the stand-in engine published, kUser as the registry's signed-in user with
// its Config.ini in the chosen language, the client's single-instance event and PersonalOnOff 1.
template <class PageFixture>
class DocplugWindowTestOn : public plugintest::PluginWindowTestOn<PageFixture> {
protected:
    void SetUp() override;
    void TearDown() override;
    // Config.ini of kUser with the language and these [SETTINGS] lines.
    void writeSettings(const std::string& lines, int language = plugintest::kEnglish);
    std::string readConfig();
    // The client's single-instance event, as the running client holds it: let go and taken again.
    void releaseRunningEvent();
    void holdRunningEvent();

    std::shared_ptr<OfficeEngine> engine;

private:
    HANDLE running_ = nullptr;
};

using DocplugWindowTest = DocplugWindowTestOn<duitest::PageTest>;

#ifdef DOCPLUG_DLL
// The same with the add-in's library in the install folder, registered for this user, the
// document C:\docs\report.docx on disk, COM and the picture library started; `word` (an office
// host the test makes) is stopped and let go at the end.
template <class PageFixture>
class OfficeHostTestOn : public DocplugWindowTestOn<PageFixture> {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<plughosts::OfficeHost> word;

private:
    std::unique_ptr<testkit::ScopedEnv> install_;
    ULONG_PTR gdiplus_ = 0;
};
#endif

}  // namespace docplugtest

#include "docplug/tests/support/DocplugTestSupport.inl"
