/*
 * Answers the client's IPC calls for the tests from tables in memory. The service calls defined
 * here first go through record(), which logs name and arguments, and then read or change the
 * folder and task tables; the test reads the log and moves uploads on with setTask and forget. One
 * non-recursive mutex guards the log and the tables, so record() takes and drops it before a
 * handler locks it for its own work.
 */
#include "docplug/tests/support/DocplugTestSupport.h"

#include <filesystem>

namespace docplugtest {

// Throws filesystem_error when a copy fails, since no error_code is passed; overwrite_existing
// lets it run again over an earlier install.
void installShipped(const std::string& installFolder) {
    namespace fs = std::filesystem;
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(std::string(DOCPLUG_SHIPPED) + "/skin", fs::path(installFolder) / "skin", options);
    fs::copy(std::string(DOCPLUG_SHIPPED) + "/Language", fs::path(installFolder) / "Language", options);
}

// Must be called without lock_ held: a std::mutex may not be locked twice by one thread.
void OfficeEngine::record(const std::string& name, std::vector<std::string> arguments) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back({name, std::move(arguments)});
}

std::vector<OfficeEngine::Call> OfficeEngine::calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

int OfficeEngine::count(const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const Call& call : calls_) n += call.name == name ? 1 : 0;
    return n;
}

std::map<std::string, int64_t> OfficeEngine::folders() {
    std::lock_guard<std::mutex> guard(lock_);
    return folders_;
}

int32_t OfficeEngine::getServiceStatus() {
    record("getServiceStatus", {});
    return status;
}

bool OfficeEngine::checkFileExist(const int64_t fileId) {
    record("checkFileExist", {std::to_string(fileId)});
    std::lock_guard<std::mutex> guard(lock_);
    return existing_.count(fileId) != 0;
}

void OfficeEngine::createFolderNoSync(VessaThriftService::File_Node& folder, const int64_t user,
                                      const int32_t userType, const int64_t parent, const std::string& name,
                                      const int32_t extraType) {
    record("createFolderNoSync", {std::to_string(user), std::to_string(userType), std::to_string(parent), name,
                                  std::to_string(extraType)});
    std::lock_guard<std::mutex> guard(lock_);
    if (name == failingFolder) {
        folder.id = -1;
        return;
    }
    const std::string key = std::to_string(parent) + "/" + name;
    auto found = folders_.find(key);
    // A known key keeps its id: name "a" under parent 5 is "5/a", gets 700 on a fresh engine and
    // 700 again when asked twice. This holds after removeFolder too, which clears existing_ but
    // not folders_.
    if (found == folders_.end()) found = folders_.emplace(key, nextId_++).first;
    existing_.insert(found->second);
    folder.id = found->second;
    folder.parent = parent;
    folder.name = name;
    folder.extraType = extraType;
}

int32_t OfficeEngine::uploadOffice(const std::string& path, const int64_t parent, const std::string& group) {
    record("uploadOffice", {path, std::to_string(parent), group});
    // Read once, so the value tested is the value returned even if the test changes it meanwhile.
    // A refusal is logged but queues no task and leaves lastGroup_ as it was.
    const int refused = uploadResult;
    if (refused != 0) return refused;
    std::lock_guard<std::mutex> guard(lock_);
    VessaThriftService::TransTask_RootNode task;
    task.group = group;
    task.source = path;
    task.parent = std::to_string(parent);
    task.status = 1;
    task.size = 0;
    tasks_[group] = task;
    lastGroup_ = group;
    return 0;
}

void OfficeEngine::getTask(VessaThriftService::TransTask_RootNode& task, const std::string& group) {
    record("getTask", {group});
    // The caller's task stays untouched here, just as for an unknown group.
    if (!answering) return;
    std::lock_guard<std::mutex> guard(lock_);
    auto found = tasks_.find(group);
    if (found != tasks_.end()) task = found->second;
}

int32_t OfficeEngine::isTaskExist(const std::string& group) {
    record("isTaskExist", {group});
    if (!answering) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    // 0 for a queued group, -9301 for one not in the tables; -1 above means no answer at all.
    return tasks_.count(group) != 0 ? 0 : -9301;
}

int32_t OfficeEngine::delTask(const std::string& group) {
    record("delTask", {group});
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.erase(group);
    return 0;
}

bool OfficeEngine::setTask(const std::string& group, int state, int64_t transferred, int64_t total, int errorCode) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = tasks_.find(group);
    if (found == tasks_.end()) return false;
    found->second.status = state;
    found->second.transedSize = transferred;
    found->second.size = total;
    found->second.errorCode = errorCode;
    return true;
}

// Unlike delTask, leaves no entry in the call log.
void OfficeEngine::forget(const std::string& group) {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.erase(group);
}

std::string OfficeEngine::lastGroup() {
    std::lock_guard<std::mutex> guard(lock_);
    return lastGroup_;
}

bool OfficeEngine::hasTask(const std::string& group) {
    std::lock_guard<std::mutex> guard(lock_);
    return tasks_.count(group) != 0;
}

}  // namespace docplugtest
