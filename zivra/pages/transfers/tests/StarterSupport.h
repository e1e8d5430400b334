#pragma once
// What the tests of the transfer starters and of the windows that call them share: the main
// window signed in to the test cloud with the list the busy window covers, the busy windows the
// starters' workers show, local files of known bytes, and the server's listing of a folder.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/pages/transfers/TransTaskMgrImpl.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/PageWindowTest.h"
#include "zivra/testkit/fakes/ShellFakes.h"

namespace startertest {

// How often the transfer page's count was raised by n (the starters raise it once a start).
inline int countRaised(int64_t n) {
    Vessa::TransTaskMgrImpl* page = Vessa::TransTaskMgrImpl::current();
    if (page == nullptr) return 0;
    const std::vector<int64_t> rises = page->countRises();
    return static_cast<int>(std::count(rises.begin(), rises.end(), n));
}

// A server item as the folder listing gives it.
struct ServerItem {
    int64_t id = 0;
    int type = 0;
    int64_t size = 0;
};

class StarterTest : public zivratest::PageWindowTest {
protected:
    void SetUp() override {
        PageWindowTest::SetUp();
        if (HasFatalFailure() || !startsInSetUp()) return;
        addListStandIn();
    }
    void addListStandIn() {
        // The My Files list is the page's; until it is in the main window's skin, the tests put a
        // control of its name there for the busy window to cover.
        if (mainManager().FindControl(L"myFile_listView") == nullptr) {
            auto* list = new DuiLib::CControlUI;
            list->SetName(L"myFile_listView");
            auto* root = dynamic_cast<DuiLib::CContainerUI*>(mainManager().GetRoot());
            ASSERT_NE(nullptr, root);
            root->Add(list);
        }
        pump();
    }

    // The next busy window of a starter's worker is let run to its end.
    void expectBusyWindow() {
        onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    }

    // A local file of the bytes at the Windows path "C:\<relative>" (folders made); its path.
    std::wstring localFile(const std::string& relative, const std::string& bytes) {
        const std::string linux = drivePath(relative);
        std::filesystem::create_directories(std::filesystem::path(linux).parent_path());
        EXPECT_TRUE(testkit::writeFile(linux, bytes)) << relative;
        return windowsPath(relative);
    }
    std::wstring localFolder(const std::string& relative) {
        std::filesystem::create_directories(drivePath(relative));
        return windowsPath(relative);
    }
    static std::wstring windowsPath(const std::string& relative) {
        std::string path = "C:\\" + relative;
        for (char& c : path)
            if (c == '/') c = '\\';
        return zplat::utf8ToWide(path);
    }
    // Bytes that differ per name and size.
    static std::string pattern(const std::string& seed, size_t size) {
        std::string out(size, '\0');
        for (size_t i = 0; i < size; ++i)
            out[i] = static_cast<char>((i * 131 + seed.size() * 7 + seed[i % seed.size()]) & 0xFF);
        return out;
    }
    std::string localBytes(const std::string& relative) { return testkit::readFile(drivePath(relative)); }
    bool localExists(const std::string& relative) { return std::filesystem::exists(drivePath(relative)); }

    // The folder's children on the server, by name.
    std::map<std::string, ServerItem> serverChildren(int64_t folder) {
        Json::Value body(Json::objectValue);
        body["offset"] = 0;
        body["limit"] = 1000;
        const Json::Value reply = serverCall(
            "POST",
            "/ufm/api/v2/folders/" + std::to_string(ownId()) + "/" + std::to_string(folder) + "/items", body);
        std::map<std::string, ServerItem> out;
        for (const char* kind : {"folders", "files"}) {
            for (const Json::Value& v : reply[kind]) {
                ServerItem item;
                item.id = v["id"].asInt64();
                item.type = v["type"].asInt();
                item.size = v["size"].asInt64();
                out[v["name"].asString()] = item;
            }
        }
        return out;
    }
    // Waits until the server folder holds children of these names (and sizes for files, -1 any).
    ::testing::AssertionResult waitForServer(int64_t folder, const std::map<std::string, int64_t>& sizes,
                                             int realMs = 120000) {
        std::map<std::string, ServerItem> seen;
        const bool ok = waitFor(
            [&] {
                seen = serverChildren(folder);
                for (const auto& wanted : sizes) {
                    auto it = seen.find(wanted.first);
                    if (it == seen.end() || (wanted.second >= 0 && it->second.size != wanted.second))
                        return false;
                }
                return true;
            },
            realMs);
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << seen.size() << " children seen of " << sizes.size();
    }
    // Waits until the local file holds the bytes.
    ::testing::AssertionResult waitForLocal(const std::string& relative, const std::string& bytes,
                                            int realMs = 120000) {
        if (waitFor([&] { return localExists(relative) && localBytes(relative) == bytes; }, realMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << relative << (localExists(relative) ? " differs" : " is missing");
    }

    // The node of a server item for the starters.
    Vessa::UIFileNode node(const std::string& name, const ServerItem& item) {
        Vessa::UIFileNode n;
        n.fileInfo.id = item.id;
        n.fileInfo.name = zplat::utf8ToWide(name);
        n.fileInfo.type = item.type;
        n.fileInfo.size = item.size;
        n.fileInfo.parent = 0;
        n.userContext = userContext();
        return n;
    }
    Vessa::UIFileNode folderNode(int64_t id) {
        Vessa::UIFileNode n;
        n.fileInfo.id = id;
        n.fileInfo.type = 0;
        n.userContext = userContext();
        return n;
    }

    // Uploads local files (relative to C:\, with their bytes) into a new server folder of that
    // name through the upload starter; the folder's id once every file is there.
    int64_t uploadedFolder(const std::string& name, const std::map<std::string, std::string>& files) {
        const int64_t folder = makeFolder(ownId(), 0, name);
        std::list<std::wstring> paths;
        std::map<std::string, int64_t> sizes;
        for (const auto& f : files) {
            paths.push_back(localFile("up-" + name + "/" + f.first, f.second));
            sizes[f.first] = static_cast<int64_t>(f.second.size());
        }
        const int64_t count = static_cast<int64_t>(files.size());
        const int counted = countRaised(count);
        expectBusyWindow();
        EXPECT_EQ(0, Vessa::TransTaskMgr::startUpload(paths, folderNode(folder)));
        EXPECT_TRUE(waitForServer(folder, sizes));
        // The worker has ended once it raised the count: its busy window is gone.
        EXPECT_TRUE(waitFor([&] { return countRaised(count) == counted + 1; }));
        return folder;
    }
};

}  // namespace startertest
