/*
 * Plays the client's IPC server for the tests: the overridden calls note themselves in calls_ and
 * work on tasks_, a map from group to one task. uploadOutlook puts a task in, getTask reports it,
 * and setTask and finish let the test move it on or take it away. lock_ guards the three
 * containers and the hold flags, and changed_ carries the handshake by which a test parks getTask
 * and learns that it is parked.
 */
#include "mailplug/tests/support/MailplugTestSupport.h"

#include <chrono>
#include <filesystem>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"

namespace mailplugtest {

// Files already in the target that the source lacks stay there; both calls throw when the file
// system refuses.
void copyTree(const std::string& from, const std::string& to) {
    std::filesystem::create_directories(to);
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

void EngineService::createFolderNoSync(VessaThriftService::File_Node& folder, const int64_t user, const int32_t,
                                       const int64_t parent, const std::string& name, const int32_t) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("createFolderNoSync " + std::to_string(user) + " " + std::to_string(parent) + " " + name);
    folder.id = folderFails ? -1 : kUploadFolder;
}

int32_t EngineService::uploadOutlook(const std::string& path, const int64_t parent, const std::string& group) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("uploadOutlook");
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
    // name; C:\a\b.msg gives b.msg.
    const std::string name = path.substr(path.rfind('\\') + 1);
    // The refusal comes after the call is recorded but before anything is stored, so it shows in
    // calls() and not in uploads().
    if (!refusedName.empty() && name == refusedName) return -9405;
    uploads_.push_back({path, parent, group});
    VessaThriftService::TransTask_RootNode task;
    task.group = group;
    task.source = path;
    task.name = name;
    task.type = 16;
    task.fileType = 1;
    task.status = 1;
    task.size = 1024;
    tasks_[group] = task;
    return 0;
}

void EngineService::getTask(VessaThriftService::TransTask_RootNode& task, const std::string& group) {
    std::unique_lock<std::mutex> guard(lock_);
    calls_.push_back("getTask");
    if (hold_) {
        held_ = true;
        changed_.notify_all();
        // The wait gives lock_ back while it sleeps, so the other methods, holdGetTask(false)
        // among them, can run while this call is parked.
        changed_.wait(guard, [this] { return !hold_; });
        held_ = false;
    }
    auto found = tasks_.find(group);
    // An unknown group leaves the caller's task as it was given.
    if (found != tasks_.end()) task = found->second;
}

int32_t EngineService::pauseTask(const std::string& group) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("pauseTask " + group);
    auto found = tasks_.find(group);
    if (found == tasks_.end()) return -1;
    found->second.status = 8;
    return 0;
}

int32_t EngineService::resumeTask(const std::string& group) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("resumeTask " + group);
    auto found = tasks_.find(group);
    if (found == tasks_.end()) return -1;
    found->second.status = 1;
    return 0;
}

int32_t EngineService::delTask(const std::string& group) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("delTask " + group);
    tasks_.erase(group);
    return 0;
}

std::vector<EngineService::Upload> EngineService::uploads() {
    std::lock_guard<std::mutex> guard(lock_);
    return uploads_;
}

std::vector<std::string> EngineService::calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

int EngineService::count(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    // Matches by prefix: "pauseTask" counts the pauses of all groups, and "pauseTask g1" also
    // counts "pauseTask g10".
    for (const std::string& c : calls_) n += c.compare(0, call.size(), call) == 0 ? 1 : 0;
    return n;
}

bool EngineService::setTask(const std::string& group, int status, int64_t transferred, int64_t total,
                            int errorCode) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = tasks_.find(group);
    if (found == tasks_.end()) return false;
    found->second.status = status;
    found->second.transedSize = transferred;
    found->second.size = total;
    found->second.errorCode = errorCode;
    return true;
}

// Erases the task as delTask does but adds nothing to calls_, so the count of delTask calls stays
// the add-in's own.
void EngineService::finish(const std::string& group) {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.erase(group);
}

void EngineService::holdGetTask(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    hold_ = on;
    changed_.notify_all();
}

bool EngineService::waitUntilGetTaskHeld() {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate is checked first, so this returns true at once when getTask is already parked;
    // false means 20 seconds passed without that.
    return changed_.wait_for(guard, std::chrono::seconds(20), [this] { return held_; });
}

void writeShareLink(const std::wstring& databasePath, const std::wstring& group, const std::wstring& link) {
    CppSQLite3DB db;
    db.open(wstringToUtf8(databasePath).c_str());
    // Bound values need no quoting; a group without a row changes nothing and raises no error.
    CppSQLite3Statement statement = db.compileStatement("UPDATE tb_outlook SET shareLink=? WHERE groupId=?");
    statement.bind(1, wstringToUtf8(link).c_str());
    statement.bind(2, wstringToUtf8(group).c_str());
    statement.execDML();
}

}  // namespace mailplugtest
