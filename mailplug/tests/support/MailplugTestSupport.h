#pragma once
// What the mail add-in's tests share: the shipped skins and texts copied into the UI fixture's
// install folder, and a stand-in of the client's IPC server that keeps transfer tasks the way the
// client's transfer manager reports them (queued by uploadOutlook, paused, resumed, deleted, and
// finished by the test, which then writes the share link into the mail-link table as the client's
// engine does).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ThriftService.h"

namespace mailplugtest {

constexpr int64_t kUser = 1001;
constexpr int64_t kUploadFolder = 500;

// Copies the shipped skins (both languages and the pictures) and the language files below the
// install folder of the fixture (installPath maps a relative path to its Linux path).
template <class InstallPath>
void installShippedSkins(InstallPath installPath);
void copyTree(const std::string& from, const std::string& to);

class EngineService : public VessaThriftService::ThriftServiceNull {
public:
    int64_t getCurrentUserId() override { return userId; }
    int32_t getServiceStatus() override { return 0; }
    void createFolderNoSync(VessaThriftService::File_Node& folder, const int64_t user, const int32_t userType,
                            const int64_t parent, const std::string& name, const int32_t extraType) override;
    int32_t uploadOutlook(const std::string& path, const int64_t parent, const std::string& group) override;
    void getTask(VessaThriftService::TransTask_RootNode& task, const std::string& group) override;
    int32_t pauseTask(const std::string& group) override;
    int32_t resumeTask(const std::string& group) override;
    int32_t delTask(const std::string& group) override;

    // ---- what the test sets ----
    std::atomic<int64_t> userId{kUser};
    std::atomic<bool> folderFails{false};
    std::string refusedName;  // uploadOutlook refuses files of this name

    // ---- what the test reads and changes ----
    struct Upload {
        std::string path;
        int64_t parent;
        std::string group;
    };
    std::vector<Upload> uploads();
    std::vector<std::string> calls();
    int count(const std::string& call);
    // The group's task changes (status, sizes); false when there is none.
    bool setTask(const std::string& group, int status, int64_t transferred, int64_t total, int errorCode = 0);
    // The task is gone, as a finished one leaves the manager.
    void finish(const std::string& group);
    // While held, getTask waits (inside the call) until released.
    void holdGetTask(bool on);
    bool waitUntilGetTaskHeld();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Upload> uploads_;
    std::vector<std::string> calls_;
    std::map<std::string, VessaThriftService::TransTask_RootNode> tasks_;
    bool hold_ = false;
    bool held_ = false;
};

// Writes the share link into the mail-link table of the user as the client's engine does.
void writeShareLink(const std::wstring& databasePath, const std::wstring& group, const std::wstring& link);

}  // namespace mailplugtest

#include <filesystem>

namespace mailplugtest {
template <class InstallPath>
void installShippedSkins(InstallPath installPath) {
    copyTree(std::string(MAILPLUG_SHIPPED) + "/skin", installPath("skin"));
    copyTree(std::string(MAILPLUG_SHIPPED) + "/Language", installPath("Language"));
}
}  // namespace mailplugtest
