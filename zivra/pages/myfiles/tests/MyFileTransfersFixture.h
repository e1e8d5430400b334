#pragma once
// What the tests of My Files transfers, opening, online editing, unzip and menus share: files with
// content put on the server beside the program, a recording opener, local trees, the temporary
// folder of the test's own and the transfer list's busy window.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/session/CredentialMgr.h"
#include "common/session/UserContext.h"
#include "platform/fs/DriveMap.h"
#include "tools/testkit/LogCapture.h"
#include "tools/testkit/TempDir.h"
#include "zivra/pages/myfiles/tests/MyFileOperationsFixture.h"

namespace myfilestest {

class MyFileTransfersTest : public MyFileOperationsTest {
protected:
    void SetUp() override {
        MyFileOperationsTest::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(drivePath("temp"));
        temp_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_TEMP", "C:\\temp");
        recordOpener();
    }
    void TearDown() override {
        MyFileOperationsTest::TearDown();
        temp_.reset();
    }

    // A file of these bytes put into a folder of alice's through the upload routes; its id.
    int64_t putFile(int64_t parent, const std::string& name, const std::string& bytes) {
        Json::Value body(Json::objectValue);
        body["name"] = name;
        body["parent"] = static_cast<Json::Int64>(parent);
        body["size"] = static_cast<Json::Int64>(bytes.size());
        int status = 0;
        const Json::Value reply = serverCall("PUT", "/ufm/api/v2/files/1001/", body, "alice", &status);
        EXPECT_EQ(200, status) << name;
        const testcloud::HttpResult put =
            cloud().request("PUT", reply["uploadUrl"].asString(), bytes, tokenOf("alice"));
        EXPECT_TRUE(put.status == 200 || put.status == 201) << put.status << " " << put.body;
        return reply["fileId"].asInt64();
    }

    // What the opener was started with so far: each start's arguments.
    std::vector<std::vector<std::string>> openerStarts() {
        std::vector<std::vector<std::string>> starts;
        std::istringstream in(openerRecord());
        for (std::string count; std::getline(in, count);) {
            std::vector<std::string> arguments;
            for (int i = 0, n = std::atoi(count.c_str()); i < n; ++i) {
                std::string argument;
                std::getline(in, argument);
                arguments.push_back(argument);
            }
            starts.push_back(arguments);
        }
        return starts;
    }
    ::testing::AssertionResult waitForOpenerStarts(size_t count, int realMs = 120000) {
        if (waitFor([&] { return openerStarts().size() >= count; }, realMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << openerStarts().size() << " starts of the opener";
    }

    // The transfer list shows its busy window over the page while a starter's worker lists.
    void expectBusyWindow() {
        onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    }

    // count files of a few bytes each below the folder C:\<relative>, spread over subfolders of
    // perFolder files; their paths relative to the folder.
    std::vector<std::string> localTree(const std::string& relative, int count, int perFolder) {
        std::vector<std::string> made;
        for (int i = 0; i < count; ++i) {
            const std::string name = "d" + std::to_string(i / perFolder) + "/f" + std::to_string(i) + ".txt";
            const std::string path = drivePath(relative + "/" + name);
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            EXPECT_TRUE(testkit::writeFile(path, "file " + std::to_string(i)));
            made.push_back(name);
        }
        return made;
    }

    // Every file below a server folder, by its path under it.
    void serverTree(int64_t folder, const std::string& prefix, std::set<std::string>& files) {
        for (int64_t offset = 0;; offset += 1000) {
            Json::Value body(Json::objectValue);
            body["limit"] = 1000;
            body["offset"] = static_cast<Json::Int64>(offset);
            const Json::Value reply =
                serverCall("POST", "/ufm/api/v2/folders/1001/" + std::to_string(folder) + "/items", body);
            for (const Json::Value& n : reply["folders"])
                serverTree(n["id"].asInt64(), prefix + n["name"].asString() + "/", files);
            for (const Json::Value& n : reply["files"]) files.insert(prefix + n["name"].asString());
            if (reply["folders"].size() + reply["files"].size() < 1000) break;
        }
    }

    // Fails with each line that holds the text: of the program's own log (captured by the test)
    // and of the libraries' logs of the run.
    void expectNoLogLineHolds(const std::string& secret, const testkit::LogCapture& programLog) {
        ASSERT_FALSE(secret.empty());
        std::vector<std::pair<std::string, std::string>> logs{{"the program's log", programLog.text()}};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(drivePath(""))) {
            if (entry.is_regular_file() && entry.path().extension() == ".log")
                logs.emplace_back(entry.path().string(), testkit::readFile(entry.path().string()));
        }
        for (const auto& log : logs) {
            const std::string& text = log.second;
            for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
                const size_t start = text.rfind('\n', at);
                const size_t from = start == std::string::npos ? 0 : start + 1;
                const size_t end = text.find('\n', at);
                ADD_FAILURE() << log.first << ": "
                              << text.substr(from, (end == std::string::npos ? text.size() : end) - from);
            }
        }
        EXPECT_FALSE(programLog.text().empty()) << "the program logged nothing";
        EXPECT_GT(logs.size(), 1u) << "no library's log was found";
    }
    std::string refreshToken() { return userContext()->getCredentialMgr()->getRefreshToken().token; }
    // The server's own address part ("https://host:port").
    std::string serverBase() { return cloud().baseUrl(); }

    std::string record_;
    std::unique_ptr<testkit::ScopedEnv> temp_;
    std::unique_ptr<testkit::ScopedEnv> opener_;
};

}  // namespace myfilestest
