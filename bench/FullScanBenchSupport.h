#pragma once
// What the scan benchmarks share: a machine of its own with the change-journal service running,
// a tree of 200 000 entries (10 000 folders of 19 files) on C:, the backup databases on D:, a
// first full scan of C: into fresh tables, and a reporter that keeps each benchmark's time.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "cloudwire/model/Configure.h"
#include "fullsave/db/FullsaveDbMgrImpl.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/FullsaveTaskInfo.h"
#include "fullsave/engine/FullsaveFullScan.h"
#include "fullsave/engine/FullsaveTaskState.h"
#include "fullsave/engine/FullsaveUtility.h"
#include "fullsave/engine/MFTReader.h"
#include "platform/fs/FileSystem.h"
#include "usnwatch/tests/UsnwatchTestKit.h"

namespace fullscanbench {

inline int entries() {
    const char* value = std::getenv("ZIVRA_BENCH_TREE");
    const int n = value ? std::atoi(value) : 200000;
    return n >= 100 ? n : 200000;
}

// A first full scan of C: (all of it selected) into fresh databases in folder D:\db<run>, kept in
// databases; the rows it recorded.
inline int firstFullScan(testkit::TempDrives& drives, int run, std::unique_ptr<FullsaveDbMgrImpl>& databases) {
    databases.reset();
    const std::string folder = "db" + std::to_string(run);
    mkdir(drives.path('D', folder).c_str(), 0755);
    Configure configure;
    configure.UserConfigFolder = L"D:\\" + std::wstring(folder.begin(), folder.end());
    configure.UploadFilterPeriod = 0;
    databases.reset(new FullsaveDbMgrImpl(nullptr, configure));
    FullsaveTaskDb* task = databases->getTaskDb();
    FullsaveTaskInfo row;
    row.remote_id = 77;
    task->addNode(row);
    task->updatePathInfo({L"C:\\"}, {}, {}, {});
    task->updateIdByPath(L"C:\\", Fullsave::kRootFileId);
    task->updateVolumeInfo({L"C:"}, {});
    // The volume's folder exists on the server already.
    FullsaveLocalDb* local = databases->getLocalDb(L"C:");
    FullsaveLocalNode root;
    root.local_id = Fullsave::kRootFileId;
    root.local_parent = 0;
    root.path = L"C:";
    root.remote_id = 500;
    local->addRootNode(root);
    std::list<FullsaveLocalNode> none;
    local->addNodes(none, {});
    FullsaveFullScan::create(nullptr, databases.get())->backupDisk(L"C:", 0, 77);
    FullsaveTaskState figures;
    local->getTotalInfo(figures, true);
    return figures.total_cnt;
}

struct Machine {
    testkit::TempDir machine;
    testkit::ScopedEnv registry{"ZIVRA_REGISTRY_DIR", machine.sub("registry")};
    testkit::ScopedEnv journals{"ZIVRA_USNJOURNAL_DIR", machine.sub("journals")};
    int port = usnwatchtest::freePort();
    testkit::ScopedEnv portEnv{"ZIVRA_USNWATCH_PORT", std::to_string(port)};
    testkit::TempDrives drives{"C,D"};
    std::string c = drives.root('C');
    testkit::ScopedEnv appData{"ZIVRA_LOCALAPPDATA", drives.path('D', "appdata")};
    int total = 0;              // entries of the tree
    std::vector<std::string> files;  // one file of each of the first 100 folders
    bool ready = false;
    std::unique_ptr<FullsaveDbMgrImpl> databases;  // those of the last full scan

    Machine() {
        const int wanted = entries();
        const int folders = wanted / 20;
        const int perFolder = wanted / folders - 1;
        for (int f = 0; f < folders; ++f) {
            const std::string folder = c + "/f" + std::to_string(f);
            if (mkdir(folder.c_str(), 0755) != 0) return;
            ++total;
            for (int i = 0; i < perFolder; ++i) {
                const std::string path = folder + "/file" + std::to_string(i) + ".dat";
                if (!testkit::writeFile(path, "x")) return;
                ++total;
                if (files.size() < 100 && i == 0) files.push_back(path);
            }
        }
        mkdir(drives.path('D', "appdata").c_str(), 0755);
        if (usnwatchtest::runProgram({"install"}).lines != std::vector<std::string>{"ok"}) return;
        if (usnwatchtest::runProgram({"start"}).lines != std::vector<std::string>{"start ok"}) return;
        ready = usnwatchtest::waitUntil([&] { return usnwatchtest::Client(port).open(); }, 600000);
        // The volume's journal exists before the first scan, as on a machine in use.
        int64_t usn = -1;
        if (ready) ready = MFTReader::create(nullptr, L"C:")->getNextUsn(usn) == 0;
    }
    ~Machine() {
        databases.reset();
        usnwatchtest::runProgram({"stop"});
        usnwatchtest::runProgram({"uninstall"});
    }
    static Machine& get() {
        static Machine m;
        return m;
    }

    int fullScan(int run) { return firstFullScan(drives, run, databases); }
};

}  // namespace fullscanbench
