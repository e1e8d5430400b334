// A team space's commands at size, in a space of three thousand items: five hundred files and a
// folder of a gibibyte uploaded by the chooser and by drops (on a folder row, on a file row, on the
// empty area; a drive's root refused) end byte for byte at their places on the server; three
// hundred files downloaded into DownloadPath and through the download dialog end byte for byte on
// the disk, and the server's download limit refuses with its notice; Delete on a whole-folder
// selection of five hundred sends every item to the trash.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/dui/DragDrop.h"
#include "platform/shelldlg/ClassicFileDialog.h"
#include "tools/testkit/CloudTree.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TreeCompare.h"
#include "zivra/pages/teamspaces/tests/TeamSpaceCommandsFixture.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using teamspacetest::kSpace;

constexpr int64_t kMiB = 1024 * 1024;

class TeamSpaceCommandsStress : public teamspacetest::TeamSpaceCommands {
protected:
    void SetUp() override {
        teamspacetest::TeamSpaceCommands::SetUp();
        if (HasFatalFailure()) return;
        // The rest of the three thousand items of the space, in a folder of their own.
        const int64_t archive = makeFolder(kSpace, 0, "archive");
        children(kSpace, archive, testkit::stressSize(2400, 120), "old", 1, ".txt");
    }
    static double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Files "<folder>/f<i>.bin" of sizes that differ from one to the next, each its own bytes.
    void manyFiles(const std::string& folder, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string seed = folder + "#" + std::to_string(i);
            std::string bytes;
            const size_t size = 1 + static_cast<size_t>(i * 7919 % 65521);
            while (bytes.size() < size) bytes += seed + ":" + std::to_string(bytes.size()) + ";";
            bytes.resize(size);
            localFile(folder + "/f" + std::to_string(i) + ".bin", bytes);
        }
    }
    // A folder of four files that together hold the bytes asked, no two blocks of them alike.
    void bigFolder(const std::string& folder, int64_t total) {
        std::filesystem::create_directories(drivePath(folder));
        uint64_t state = 0x9E3779B97F4A7C15ull;
        std::string block(static_cast<size_t>(kMiB), '\0');
        for (int part = 0; part < 4; ++part) {
            std::ofstream out(drivePath(folder + "/part" + std::to_string(part) + ".dat"), std::ios::binary);
            for (int64_t written = 0; written < total / 4; written += kMiB) {
                for (size_t i = 0; i < block.size(); i += 8) {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    for (size_t b = 0; b < 8; ++b) block[i + b] = static_cast<char>(state >> (8 * b));
                }
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
            ASSERT_TRUE(out.good()) << folder;
        }
    }
    // Windows paths of the files "<folder>/f<i>.bin".
    std::vector<std::wstring> filePaths(const std::string& folder, int count) {
        std::vector<std::wstring> paths;
        for (int i = 0; i < count; ++i)
            paths.push_back(windowsPath(folder + "/f" + std::to_string(i) + ".bin"));
        return paths;
    }
    // The next chooser of files and folders shows the local folder and takes the names in it.
    void answerChooser(const std::string& folder, const std::vector<std::wstring>& names) {
        onModal(zplat::classicFileDialogClassName(), [this, folder, names](DuiLib::CWindowWnd& window) {
            auto& chooser = dynamic_cast<zplat::ClassicFileDialogWnd&>(window);
            pump();
            EXPECT_TRUE(chooser.Navigate(windowsPath(folder)));
            pump();
            EXPECT_TRUE(chooser.SelectItems(names));
            EXPECT_TRUE(chooser.PressOk());
            if (IsWindow(window.GetHWND())) PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
    }
    testkit::Tree serverTree(int64_t folder) {
        return testkit::cloudTree(cloud(), tokenOf("alice"), kSpace, folder);
    }
    // Waits, the page's queue served, until the server folder holds what is wanted (a listing each
    // half second), at most the time given; the difference when it does not.
    ::testing::AssertionResult serverHolds(int64_t folder, const testkit::Tree& wanted, int realMs) {
        testkit::Tree held;
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(10);
        const bool done = waitFor(
            [&] {
                if (secondsSince(last) < 0.5) return false;
                last = std::chrono::steady_clock::now();
                held = serverTree(folder);
                return testkit::compareTrees(held, wanted).empty();
            },
            realMs);
        if (done) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << testkit::describe(testkit::compareTrees(held, wanted), held, wanted);
    }
    ::testing::AssertionResult diskHolds(const std::string& folder, const testkit::Tree& wanted, int realMs) {
        testkit::Tree held;
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(10);
        const bool done = waitFor(
            [&] {
                if (secondsSince(last) < 0.5) return false;
                last = std::chrono::steady_clock::now();
                // A download's partial file may go between the listing and its reading.
                try {
                    held = std::filesystem::exists(drivePath(folder)) ? testkit::diskTree(drivePath(folder))
                                                                      : testkit::Tree();
                } catch (const std::filesystem::filesystem_error&) {
                    return false;
                }
                return testkit::compareTrees(held, wanted).empty();
            },
            realMs);
        if (done) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << testkit::describe(testkit::compareTrees(held, wanted), held, wanted);
    }
    POINT middleOf(Vessa::CTeamspaceFileElementUI* r) {
        const RECT place = r->GetPos();
        return POINT{place.left + 20, (place.top + place.bottom) / 2};
    }
    // The folder of the space's root opened by its name.
    void enterFolder(int64_t id) {
        page()->openTeamSpaceFolder(current().context, id, L"");
        pump();
        ASSERT_EQ(id, current().id);
    }
};

TEST_F(TeamSpaceCommandsStress, FilesAndABigFolderUploadedByTheChooserAndByDropsEndByteForByte) {
    const int files = testkit::stressSize(500, 40);
    const int64_t bigBytes = testkit::stressSize<int64_t>(1024 * kMiB, 8 * kMiB);
    // "up" holds the files and the big folder side by side, as the chooser takes them from one
    // folder; "many" the same files again, to be dropped as a folder.
    manyFiles("up", files);
    bigFolder("up/big", bigBytes);
    manyFiles("many", files);
    ASSERT_FALSE(HasFatalFailure());
    const testkit::Tree both = testkit::diskTree(drivePath("up"));
    const testkit::Tree many = testkit::diskTree(drivePath("many"));
    testkit::Tree folderOfMany;
    folderOfMany["many"].folder = true;
    for (const auto& entry : testkit::diskTree(drivePath("many"), "many")) folderOfMany.insert(entry);

    const int64_t chosen = makeFolder(kSpace, 0, "chosen");
    const int64_t inbox = makeFolder(kSpace, 0, "inbox");
    const int64_t listed = makeFolder(kSpace, 0, "listed");
    const int64_t empty = makeFolder(kSpace, 0, "empty");
    ASSERT_GT(makeFolder(kSpace, listed, "keep"), 0);
    children(kSpace, listed, 1, "note", 1, ".txt");
    openProjects();

    // ---- the chooser: every file of the folder and the big folder beside them ----
    enterFolder(chosen);
    std::vector<std::wstring> names;
    for (int i = 0; i < files; ++i) names.push_back(L"f" + std::to_wstring(i) + L".bin");
    names.push_back(L"big");
    answerChooser("up", names);
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    auto started = std::chrono::steady_clock::now();
    handle(L"uploadFile_click", L"teamSpace_uploadFile");
    ASSERT_TRUE(serverHolds(chosen, both, 3600000));
    const double chooserSeconds = secondsSince(started);

    // ---- a drop on a folder row: the files and the big folder into that folder ----
    page()->openTeamSpaceFolder(current().context, 0, L"");
    pump();
    ASSERT_NE(row(L"inbox"), nullptr);
    std::vector<std::wstring> dropped = filePaths("up", files);
    dropped.push_back(windowsPath("up/big"));
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    started = std::chrono::steady_clock::now();
    dui::injectDrop(mainManager().GetPaintWindow(), middleOf(row(L"inbox")), dropped);
    pump();
    EXPECT_TRUE(dropStripShown());
    ASSERT_TRUE(serverHolds(inbox, both, 3600000));
    const double folderRowSeconds = secondsSince(started);

    // ---- a drop on a file row: the folder of files into the folder shown ----
    enterFolder(listed);
    ASSERT_NE(row(L"note0.txt"), nullptr);
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    started = std::chrono::steady_clock::now();
    dui::injectDrop(mainManager().GetPaintWindow(), middleOf(row(L"note0.txt")), {windowsPath("many")});
    pump();
    testkit::Tree listedWanted = folderOfMany;
    listedWanted["keep"].folder = true;
    listedWanted["note0.txt"] = serverTree(listed)["note0.txt"];
    ASSERT_TRUE(serverHolds(listed, listedWanted, 1800000));
    const double fileRowSeconds = secondsSince(started);

    // ---- a drop on the empty area of an empty folder ----
    enterFolder(empty);
    ASSERT_TRUE(shown(L"teamSpace_noFiles"));
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    started = std::chrono::steady_clock::now();
    ASSERT_TRUE(dropFiles(L"teamSpace_noFiles", filePaths("many", files)));
    ASSERT_TRUE(serverHolds(empty, many, 1800000));
    const double emptyAreaSeconds = secondsSince(started);

    // ---- a drive's root is refused before anything is sent ----
    cloud().clearJournal();
    answerNotice(true);
    ASSERT_TRUE(dropFiles(L"teamSpace_noFiles", {L"C:\\"}));
    pump();
    ASSERT_FALSE(answeredNotices().empty());
    EXPECT_EQ(msgText(L"msg_dragFile_setting_text"), answeredNotices().back());
    EXPECT_TRUE(requests("PUT", "/files/" + std::to_string(kSpace)).empty());
    EXPECT_TRUE(serverHolds(empty, many, 10000)) << "the refused drop left the folder as it was";

    std::printf(
        "%d files and a folder of %lld MiB: by the chooser %.1f s, dropped on a folder row %.1f s; "
        "%d files dropped on a file row %.1f s, on the empty area %.1f s\n",
        files, static_cast<long long>(bigBytes / kMiB), chooserSeconds, folderRowSeconds, files,
        fileRowSeconds, emptyAreaSeconds);
}

TEST_F(TeamSpaceCommandsStress, FilesDownloadIntoDownloadPathAndThroughTheDialogAndTheLimitRefuses) {
    const int files = testkit::stressSize(300, 40);
    manyFiles("src", files);
    const testkit::Tree wanted = testkit::diskTree(drivePath("src"));
    const int64_t reports = makeFolder(kSpace, 0, "reports");
    openProjects();
    enterFolder(reports);
    std::vector<std::wstring> names;
    for (int i = 0; i < files; ++i) names.push_back(L"f" + std::to_wstring(i) + L".bin");
    answerChooser("src", names);
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    handle(L"uploadFile_click", L"teamSpace_uploadFile");
    ASSERT_TRUE(serverHolds(reports, wanted, 1800000));
    // The folder read again from the server, as a finished upload has the page do, and its rows
    // paged to the end: a download takes the rows selected on the screen.
    page()->refreshIfShowing(kSpace, reports, 1);
    pump();
    for (size_t before = 0; itemsOf(fileRows()).size() != before;) {
        before = itemsOf(fileRows()).size();
        handle(L"FilelistView_nextPage", L"teamSpace_FilelistView", L"nextPage", 1000, 1000);
    }
    ASSERT_EQ(static_cast<size_t>(files), itemsOf(fileRows()).size());

    // ---- into DownloadPath, no dialog ----
    std::filesystem::create_directories(drivePath("dl"));
    Vessa::setUserConfigValue(L"SETTINGS", L"DownloadPath", windowsPath("dl"));
    handle(L"FilelistView_listselectall", L"teamSpace_FilelistView", L"listselectall");
    ASSERT_EQ(static_cast<size_t>(files), page()->selection.size());
    onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
    auto started = std::chrono::steady_clock::now();
    handle(L"downFile_click", L"teamSpace_downFile");
    ASSERT_TRUE(diskHolds("dl", wanted, 1800000));
    const double pathSeconds = secondsSince(started);
    EXPECT_TRUE(unscriptedModals().empty());

    // ---- through the download dialog, a folder typed ----
    std::filesystem::create_directories(drivePath("typed"));
    Vessa::setUserConfigValue(L"SETTINGS", L"DownloadPath", std::wstring());
    onModal(L"DUI_DOWNLOADFRAME_CLS_NAME", [this](DuiLib::CWindowWnd&) {
        pump();
        ASSERT_TRUE(click(L"downloadframe_edtAutodir"));
        type(windowsPath("typed"));
        pump();
        onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});
        EXPECT_TRUE(click(L"downloadframe_download"));
    });
    started = std::chrono::steady_clock::now();
    handle(L"downFile_click", L"teamSpace_downFile");
    ASSERT_TRUE(diskHolds("typed", wanted, 1800000));
    const double dialogSeconds = secondsSince(started);

    // ---- the server's limit: fewer downloads left than items selected ----
    Json::Value limit(Json::objectValue);
    limit["method"] = "POST";
    limit["path"] = "/uam/api/v2/users/getDownloadNumber/*";
    limit["status"] = 200;
    limit["body"] = R"({"downloadNumber":5,"remainingTimes":)" + std::to_string(files - 1) + "}";
    limit["count"] = 1;
    ASSERT_TRUE(cloud().script(limit));
    cloud().clearJournal();
    answerNotice(true);
    handle(L"downFile_click", L"teamSpace_downFile");
    ASSERT_FALSE(answeredNotices().empty());
    EXPECT_EQ(msgText(L"msg_downloadtimes_setting"), answeredNotices().back());
    EXPECT_TRUE(requests("GET", "/url").empty()) << "nothing is downloaded";
    EXPECT_TRUE(unscriptedModals().empty());

    std::printf("%d files downloaded: into DownloadPath %.1f s, through the dialog %.1f s\n", files,
                pathSeconds, dialogSeconds);
}

TEST_F(TeamSpaceCommandsStress, DeleteOnAWholeFolderSelectionSendsEveryItemToTheTrash) {
    const int items = testkit::stressSize(500, 150);
    const int64_t bin = makeFolder(kSpace, 0, "bin");
    children(kSpace, bin, items - 20, "item", 1, ".txt");
    children(kSpace, bin, 20, "dir", 0);
    openProjects();
    enterFolder(bin);
    ASSERT_LT(itemsOf(fileRows()).size(), static_cast<size_t>(items)) << "only the first page is loaded";
    handle(L"FilelistView_listselectall", L"teamSpace_FilelistView", L"listselectall");
    ASSERT_EQ(static_cast<size_t>(items), page()->selection.size());
    cloud().clearJournal();
    answerNotice(true);
    const auto started = std::chrono::steady_clock::now();
    handle(L"FilelistView_itemdelete", L"teamSpace_FilelistView", L"itemdelete");
    const std::vector<Json::Value> sent = serverTasks();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(static_cast<size_t>(items), sent[0]["srcNodeList"].size());
    Json::Value page(Json::objectValue);
    page["limit"] = 1000;
    page["offset"] = 0;
    int64_t inTrash = 0;
    auto last = started;
    EXPECT_TRUE(waitFor(
        [&] {
            if (secondsSince(last) < 1) return false;
            last = std::chrono::steady_clock::now();
            inTrash = serverCall("POST", "/ufm/api/v2/trash/" + std::to_string(kSpace), page)["totalCount"]
                          .asInt64();
            return inTrash == items;
        },
        600000))
        << inTrash;
    const double seconds = secondsSince(started);
    EXPECT_TRUE(childrenOn(bin).empty());
    EXPECT_EQ(1u, childrenOn(0).count("archive")) << "the rest of the space stays";
    std::printf("%d items deleted in one task in %.1f s\n", items, seconds);
}

}  // namespace
