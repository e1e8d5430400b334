/*
 * Gives tests a view of results from outside the client: what the cloud holds, which window
 * messages arrived and how a transfer group ended. The cloud checks read through the test cloud
 * with a user's token, and patternContent makes repeatable bytes to compare. NotificationWindow
 * collects messages on its window's thread under a mutex, so a test may query it at any moment.
 * followUntilDone polls the server through callPlugin and leaves its findings in the caller's
 * GroupFollow records.
 */
#include "relayhub/tests/RelayhubCloudSupport.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/messages/Messages.h"
#include "platform/text/Text.h"
#include "relayhub/tests/RelayhubTestSupport.h"
#include "tools/testkit/TreeCompare.h"

namespace relayhubtest {

std::map<std::string, Json::Value> cloudChildren(const testcloud::TestCloud& cloud, const std::string& token,
                                                 int64_t owner, int64_t folder) {
    std::map<std::string, Json::Value> children;
    // Of two nodes with the same name, the one listed later stays.
    for (const Json::Value& node : testkit::cloudListing(cloud, token, owner, folder))
        children[node["name"].asString()] = node;
    return children;
}

bool sameFilesOnCloud(const testcloud::TestCloud& cloud, const std::string& token, int64_t owner,
                      int64_t folder, const std::map<std::string, std::string>& files, std::string& reason) {
    // The server's tree against the named files, each named file's digest that of its content as
    // a user downloads it; what else the folder holds is for the callers to count.
    testkit::Tree held = testkit::cloudTree(cloud, token, owner, folder);
    // Only the named files are downloaded; their digest replaces the listed one, so the comparison
    // rests on the bytes themselves.
    for (auto& [place, entry] : held)
        if (!entry.folder && files.count(place)) entry.sha1 = testkit::sha1Hex(testkit::cloudContent(cloud, token, owner, entry.id));
    testkit::Tree want;
    for (const auto& file : files) want[file.first].sha1 = testkit::sha1Hex(file.second);
    testkit::TreeDifference difference = testkit::compareTrees(held, want);
    // Cleared before the test for emptiness, so files and folders nobody named do not count as a
    // difference.
    difference.extra.clear();
    if (difference.empty()) return true;
    reason = testkit::describe(difference, held, want);
    return false;
}

bool excludeFromBackup(const testcloud::TestCloud& cloud, const std::string& windowsPath, int count) {
    Json::Value option(Json::objectValue);
    option["option"] = "backupForbiddenRule";
    option["value"] = "BackupDisablePath:" + windowsPath + ">";
    Json::Value list(Json::arrayValue);
    list.append(option);
    Json::Value script(Json::objectValue);
    script["method"] = "GET";
    script["path"] = "/uam/api/v2/config";
    script["status"] = 200;
    // The body is JSON text inside a string, not a nested value: an array with the one option.
    script["body"] = Json::writeString(Json::StreamWriterBuilder(), list);
    script["count"] = count;
    return cloud.script(script);
}

std::string patternContent(size_t index, size_t size) {
    std::string content(size, '\0');
    // Unsigned arithmetic wraps at 32 bits, so an index and size give the same bytes on every run.
    // Index 0 starts from state 12345.
    uint32_t state = static_cast<uint32_t>(index) * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after a few steps.
        // For index 0 the first state is 3554416254, which gives byte 211.
        content[i] = static_cast<char>(state >> 24);
    }
    return content;
}

// thread_ is the last member, so the mutex and the list exist before a message can reach receive,
// and on destruction the thread object goes first.
NotificationWindow::NotificationWindow()
    : thread_([this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
          return receive(window, message, wParam, lParam);
      }) {}

LRESULT NotificationWindow::receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA) return DefWindowProcW(window, message, wParam, lParam);
    // Eight slots of 0x8000 UTF-16 units, each closed by a zero.
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const auto* units = static_cast<const char16_t*>(data->lpData);
    std::string entry = std::to_string(data->dwData);
    // A slot is 65536 bytes and is read only when it fits whole: 131072 bytes give two texts,
    // 100000 only one.
    for (size_t slot = 0; slot < 8 && (slot + 1) * 0x8000 * sizeof(char16_t) <= data->cbData; ++slot) {
        const char16_t* start = units + slot * 0x8000;
        size_t length = 0;
        while (length < 0x8000 && start[length] != 0) ++length;
        // The text is copied out here because the sender's data is valid only while the message is
        // being handled.
        entry += "|" + zplat::wideToUtf8(zplat::utf16ToWide(std::u16string(start, length)));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(entry);
    return 0;
}

std::vector<std::string> NotificationWindow::received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// Takes no lock itself: count locks the same mutex, which cannot be locked twice by one thread.
bool NotificationWindow::has(const std::string& entry) { return count(entry) > 0; }

int NotificationWindow::count(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count(received_.begin(), received_.end(), entry));
}

bool followUntilDone(std::vector<GroupFollow>& groups, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        bool allDone = true;
        for (GroupFollow& follow : groups) {
            // A group that has left the queue is not asked again, so its record keeps the last
            // values seen.
            if (follow.lastExist == -9301) continue;
            VessaThriftService::TransTask_RootNode node;
            int32_t exists = 0;
            // A group can finish between the two calls: getTask then answers an empty group.
            if (!callPlugin([&](VessaThriftService::ThriftServiceClient& c) {
                    // getTask comes first, so a group still queued at the second call has had its
                    // details read in the same round.
                    c.getTask(node, follow.group);
                    exists = c.isTaskExist(follow.group);
                }))
                return false;
            // Any other answer leaves the earlier type and error code in place instead of
            // overwriting them with defaults.
            if (node.group == follow.group) {
                follow.seen = true;
                follow.fileType = node.fileType;
                follow.type = node.type;
                follow.lastErrorCode = node.errorCode;
            }
            follow.lastExist = exists;
            if (exists != -9301) allDone = false;
        }
        // Tested before the deadline, so a last round that finds everything done still succeeds,
        // and a timeout of 0 gets one full round. A failed call, by contrast, ends the polling at
        // once.
        if (allDone) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace relayhubtest
