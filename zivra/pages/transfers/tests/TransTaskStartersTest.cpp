// The transfer starters over the session's real transfer manager and the test cloud: uploads and
// downloads that arrive byte for byte, the one question about names already in the folder and the
// free names it leads to, the page's transfer count, opening after download, a server name that
// would climb out of the folder, and a start without the page or without the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "platform/fs/FileSystem.h"
#include "zivra/pages/transfers/tests/StarterSupport.h"
#include "zivra/testkit/fakes/ShellFakes.h"

namespace {

using startertest::ServerItem;
using startertest::StarterTest;

TEST_F(StarterTest, FilesAndAFolderGoUpAndComeBackByteForByteAndRaiseTheCount) {
    // The sizes cover a tiny file, one of 307200 bytes and an empty one, which must arrive with no
    // bytes rather than be skipped.
    const std::map<std::string, std::string> files = {
        {"a.txt", pattern("a", 10)}, {"b.bin", pattern("b", 300 * 1024)}, {"empty.dat", ""}};
    const int64_t up = makeFolder(ownId(), 0, "up");
    std::list<std::wstring> paths;
    for (const auto& f : files) paths.push_back(localFile("src/" + f.first, f.second));
    // File i gets its own pattern and 1000 + i bytes, so sizes run from 1000 to 1004 and two files
    // swapped on the way would be noticed after the download.
    for (int i = 0; i < 5; ++i)
        localFile("src/inner/f" + std::to_string(i) + ".txt", pattern("f" + std::to_string(i), 1000 + i));
    paths.push_back(windowsPath("src/inner"));

    // The busy window has to be scripted before a start that reaches the worker.
    expectBusyWindow();
    // The 0 is no proof of an upload, so the wait for the server's listing that follows is the
    // real check.
    ASSERT_EQ(0, Vessa::TransTaskMgr::startUpload(paths, folderNode(up)));
    ASSERT_TRUE(waitForServer(up, {{"a.txt", 10}, {"b.bin", 300 * 1024}, {"empty.dat", 0}, {"inner", -1}}));
    std::map<std::string, ServerItem> top = serverChildren(up);
    EXPECT_EQ(0, top["inner"].type) << "a folder goes up as a folder";
    // The folder can be listed before its files have arrived, hence a wait of its own with a
    // longer limit.
    ASSERT_TRUE(waitFor([&] { return serverChildren(top["inner"].id).size() == 5; }, 120000));
    // Three files and one folder make four; the five files inside the folder are not counted
    // separately.
    EXPECT_TRUE(waitFor([] { return startertest::countRaised(4) == 1; })) << "one count of four items";

    // The download list is built from the server's listing, so it carries the ids the server gave
    // the uploaded items.
    std::list<Vessa::UIFileNode> items;
    for (const auto& child : serverChildren(up)) items.push_back(node(child.first, child.second));
    const std::wstring target = localFolder("dl");
    expectBusyWindow();
    ASSERT_EQ(0, Vessa::TransTaskMgr::startDownload(items, target, nullptr, false));
    for (const auto& f : files) EXPECT_TRUE(waitForLocal("dl/" + f.first, f.second));
    for (int i = 0; i < 5; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        EXPECT_TRUE(waitForLocal("dl/inner/" + name, pattern("f" + std::to_string(i), 1000 + i))) << name;
    }
    EXPECT_TRUE(answeredNotices().empty()) << "nothing clashed: no question";
    // The raises add up over the test: one of four from the upload and one of four from the
    // download give 2.
    EXPECT_TRUE(waitFor([] { return startertest::countRaised(4) == 2; }));
}

// The number goes before the last extension: with "report.final.doc" and "report.final (2).doc"
// taken, the next free name is "report.final (3).doc". A folder gets it at the end, so "Photos"
// becomes "Photos (2)".
TEST_F(StarterTest, NamesInTheFolderAreAskedAboutOnceAndGetTheFirstFreeNumber) {
    const std::string report = pattern("report", 2000), photo = pattern("photo", 700),
                      other = pattern("other", 50);
    const int64_t photos = makeFolder(ownId(), 0, "Photos");
    localFile("ph/p1.jpg", photo);
    expectBusyWindow();
    ASSERT_EQ(0, Vessa::TransTaskMgr::startUpload({windowsPath("ph/p1.jpg")}, folderNode(photos)));
    const int64_t up = uploadedFolder("mixed", {{"report.final.doc", report}, {"other.txt", other}});
    // The picture must be on the server before Photos is downloaded, since its arrival inside the
    // renamed folder is checked later.
    ASSERT_TRUE(waitForServer(photos, {{"p1.jpg", 700}}));
    std::map<std::string, ServerItem> children = serverChildren(up);
    // Photos lies beside "mixed", not in it, so it is missing from the children and its item is
    // put together by hand from its id.
    std::list<Vessa::UIFileNode> items = {node("report.final.doc", children["report.final.doc"]),
                                          node("Photos", ServerItem{photos, 0, 0}),
                                          node("other.txt", children["other.txt"])};

    struct Case {
        const char* folder;
        bool accept;
    } cases[] = {{"declined", false}, {"accepted", true}};
    // Every case has its own target folder, so files of one cannot clash with names of the other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string base = std::string("clash-") + c.folder;
        localFile(base + "/report.final.doc", "old");
        localFile(base + "/report.final (2).doc", "older");
        localFolder(base + "/Photos");
        const size_t asked = answeredNotices().size();
        // The answer is scripted first because the question is asked inside startDownload: the
        // notices are compared right after it returns, with no pump between.
        answerNotice(c.accept);
        if (c.accept) expectBusyWindow();
        // Declining is no error: the call answers 0 either way.
        EXPECT_EQ(0, Vessa::TransTaskMgr::startDownload(items, windowsPath(base), nullptr, false));
        ASSERT_EQ(asked + 1, answeredNotices().size()) << "three items, two of them clashing: one question";
        EXPECT_EQ(msgText(L"msg_transTask_has_same_folder"), answeredNotices().back());
        if (!c.accept) {
            // Declining drops the whole call, the item that did not clash too: no worker starts.
            pump();
            EXPECT_FALSE(localExists(base + "/other.txt"));
            EXPECT_FALSE(localExists(base + "/report.final (3).doc"));
            EXPECT_FALSE(localExists(base + "/Photos (2)"));
            continue;
        }
        EXPECT_TRUE(waitForLocal(base + "/report.final (3).doc", report));
        EXPECT_TRUE(waitForLocal(base + "/Photos (2)/p1.jpg", photo));
        EXPECT_TRUE(waitForLocal(base + "/other.txt", other));
        EXPECT_EQ("old", localBytes(base + "/report.final.doc")) << "what was there stays";
        EXPECT_EQ("older", localBytes(base + "/report.final (2).doc"));
    }
}

TEST_F(StarterTest, WithTheOpenFlagACompletedFileIsMadeReadOnlyAndOpenedAsOneArgument) {
    const std::string record = drivePath("opener.txt");
    const std::string opener = drivePath("opener.sh");
    // The script writes the number of its arguments and then one argument per line. It appends, so
    // a second opening would lengthen the record instead of replacing it.
    ASSERT_TRUE(testkit::writeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + record + "'\n"));
    std::filesystem::permissions(opener, std::filesystem::perms(0700));
    testkit::ScopedEnv openerEnv("ZIVRA_OPENER", opener);
    const std::string bytes = pattern("open me", 4096);
    const int64_t up = uploadedFolder("toopen", {{"open me.txt", bytes}, {"plain.txt", "plain"}});
    std::map<std::string, ServerItem> children = serverChildren(up);

    // The completions of download groups (type 2); the uploads' may still arrive.
    auto downloadsDone = [this] {
        std::vector<std::wstring> groups;
        for (const NotifyMsg& m : received(205))
            if (m.s2 == L"2") groups.push_back(m.s1);
        return groups;
    };
    expectBusyWindow();
    // The two downloads share a folder and differ in the last argument, so a difference in the
    // read-only mark or the opening comes from that flag.
    ASSERT_EQ(0, Vessa::TransTaskMgr::startDownload({node("open me.txt", children["open me.txt"])},
                                                    localFolder("cache"), nullptr, true));
    expectBusyWindow();
    ASSERT_EQ(0, Vessa::TransTaskMgr::startDownload({node("plain.txt", children["plain.txt"])},
                                                    localFolder("cache"), nullptr, false));
    ASSERT_TRUE(waitForLocal("cache/open me.txt", bytes));
    ASSERT_TRUE(waitForLocal("cache/plain.txt", "plain"));
    ASSERT_TRUE(waitFor([&] { return downloadsDone().size() == 2; }, 60000));

    // The page hands each completed group on as it completes: only the one queued to be opened
    // is opened, once, so none is left to open afterwards.
    std::vector<std::string> lines;
    // The opener writes the record in its own time, so it is polled. The whole file is read again
    // each round, hence the clear; two lines make one complete run.
    ASSERT_TRUE(waitFor([&] {
        lines.clear();
        std::istringstream in(testkit::readFile(record));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines.size() >= 2;
    }));
    for (const std::wstring& group : downloadsDone())
        EXPECT_FALSE(Vessa::TransTaskMgr::openFinishedDownload(group)) << "opened once, by the page";
    EXPECT_FALSE(Vessa::TransTaskMgr::openFinishedDownload(L"no such group"));

    const std::wstring openedPath = windowsPath("cache/open me.txt");
    // GetFileAttributesW answers with all bits set when it fails, which would satisfy this mask;
    // the waits above ensure that the file exists.
    EXPECT_NE(0u, GetFileAttributesW(openedPath.c_str()) & FILE_ATTRIBUTE_READONLY);
    const std::wstring plainPath = windowsPath("cache/plain.txt");
    EXPECT_EQ(0u, GetFileAttributesW(plainPath.c_str()) & FILE_ATTRIBUTE_READONLY);
    // Messages still queued are handled before the record is read again, so a second opening
    // started by them could show up as extra lines.
    pump();
    lines.clear();
    std::istringstream in(testkit::readFile(record));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("1", lines[0]) << "the path with its blank is one argument";
    // The opener receives the path on the host's drive, not the Windows form used for the
    // attributes.
    EXPECT_EQ(drivePath("cache/open me.txt"), lines[1]);
}

TEST_F(StarterTest, AServerNameThatClimbsOutOfTheFolderWritesNothingOutsideIt) {
    const int64_t up = uploadedFolder("climb", {{"x", "payload"}});
    ServerItem real = serverChildren(up)["x"];
    // From deep/a/b the name "..\..\x" leads to deep/x. That folder exists, so a missing directory
    // cannot be what prevents the write.
    localFolder("deep/a/b");
    const size_t failedBefore = received(204).size();
    expectBusyWindow();
    // The call itself answers 0; the refusal comes later as message 204, counted from before the
    // start. The open flag is set so the end of the test can check that a refused group is not
    // left waiting to be opened.
    ASSERT_EQ(0, Vessa::TransTaskMgr::startDownload({node("..\\..\\x", real)}, windowsPath("deep/a/b"),
                                                    nullptr, true));
    ASSERT_TRUE(waitForReceived(204, failedBefore + 1)) << "the engine refuses the group";
    // The places cover each level of the climb, a stripped name inside the target, a temporary
    // file, and the raw name where a backslash is an ordinary character.
    for (const char* place : {"deep/x", "deep/a/x", "x", "deep/a/b/x", "deep/x.tmp", "deep/a/b/..\\..\\x"})
        EXPECT_FALSE(localExists(place)) << place;
    EXPECT_FALSE(Vessa::TransTaskMgr::openFinishedDownload(received(204).back().s1))
        << "nothing to open either";
}

TEST_F(StarterTest, WithoutThePageTheDownloadIsRefusedAndWithoutTheListNothingIsQueued) {
    const int64_t up = uploadedFolder("nopage", {{"n.txt", "n"}});
    const Vessa::UIFileNode item = node("n.txt", serverChildren(up)["n.txt"]);

    // Without a host the download fails at once with -1000, and no busy window is scripted for
    // either start.
    Vessa::TransTaskMgr::setStarterHost(nullptr, nullptr);
    EXPECT_EQ(-1000, Vessa::TransTaskMgr::startDownload({item}, localFolder("np1"), nullptr, false));
    EXPECT_EQ(0, Vessa::TransTaskMgr::startUpload({localFile("np-up/u.txt", "u")}, folderNode(up)))
        << "the upload answers 0 whatever happens";
    Vessa::TransTaskMgr::setStarterHost(mainFrame().transTaskMgr, &mainManager());

    // Without the list the worker drops the request: no busy window (none is scripted) and no file.
    // The list sits wherever the My Files page's skin puts it: it is taken out of its own parent.
    DuiLib::CControlUI* shown = mainManager().FindControl(L"myFile_listView");
    ASSERT_NE(nullptr, shown);
    auto* root = dynamic_cast<DuiLib::CContainerUI*>(shown->GetParent());
    ASSERT_NE(nullptr, root);
    // By default a DuiLib container destroys what it removes, so the old control is not used again
    // and a new one takes its name below.
    ASSERT_TRUE(root->Remove(shown));
    ASSERT_EQ(nullptr, mainManager().FindControl(L"myFile_listView"));
    // Earlier uploads may have raised counts of one too, so the later check compares with this
    // number.
    const int countsBefore = startertest::countRaised(1);
    // Unlike a missing page, a missing list does not show in the answer, which is still 0.
    EXPECT_EQ(0, Vessa::TransTaskMgr::startDownload({item}, localFolder("np2"), nullptr, false));
    auto* list = new DuiLib::CControlUI;
    // The name is set before Add because the manager registers a control for lookup by name when
    // it is added.
    list->SetName(L"myFile_listView");
    root->Add(list);

    // A later start with the list goes through; the earlier ones left nothing.
    expectBusyWindow();
    EXPECT_EQ(0, Vessa::TransTaskMgr::startDownload({item}, localFolder("np3"), nullptr, false));
    // Waiting for this file first gives the earlier starts time to show themselves before their
    // files are checked for absence.
    EXPECT_TRUE(waitForLocal("np3/n.txt", "n"));
    EXPECT_FALSE(localExists("np1/n.txt"));
    EXPECT_FALSE(localExists("np2/n.txt"));
    EXPECT_TRUE(waitFor([&] { return startertest::countRaised(1) == countsBefore + 1; }));
    // The count is read once more after the pump, so a late raise from a dropped start would be
    // noticed.
    pump();
    EXPECT_EQ(countsBefore + 1, startertest::countRaised(1)) << "the count of the later start alone";
    EXPECT_EQ(0u, serverChildren(up).count("u.txt"));
    EXPECT_EQ(0, Vessa::TransTaskMgr::startUpload({}, folderNode(up))) << "an empty list starts nothing";
}

}  // namespace
