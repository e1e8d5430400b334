// The team-space page at size: a folder three levels down holding 5 000 pictures, files and
// folders of every kind the rows mark (versions, infected, locked, classified, folders without
// rights) pages to its end as rows and as tiles, sorts by each column both ways, is searched from
// with blanks in the word and comes back, walks its history back and forth, and keeps its place
// when a folder behind it is gone from the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "tools/testkit/StressSize.h"
#include "zivra/pages/teamspaces/tests/TeamSpacePageFixture.h"

namespace {

using teamspacetest::kTeamOne;
using teamspacetest::TeamSpacePage;

// One long run over a single large folder seeded on the test cloud before the page opens. The
// phases share the page and its history, and each starts from the state the one before leaves:
// paging as rows, then as tiles, sorting, searching, walking the history, and going back to a
// folder that has been deleted. Their order therefore matters, and the assertions between them
// check that the page is back where the next phase needs it. The times are measured and printed,
// but no limit is set on them.
class TeamSpaceStressTest : public TeamSpacePage {
protected:
    std::map<std::wstring, std::wstring> configValues() const override { return {{L"SecretOnOff", L"1"}}; }

    double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Next pages as the list asks for them at its end, until no more rows come; the pages asked.
    template <typename View>
    int pageToTheEnd(View* view, const wchar_t* key, const wchar_t* sender) {
        int pages = 0;
        for (;;) {
            const size_t before = itemsOf(view).size();
            handle(key, sender, L"nextPage", 1000, 1000);
            if (itemsOf(view).size() == before) return pages;
            ++pages;
        }
    }
};

// What the rows of a file say about its flags, from its index among the files.
struct Marks {
    int versions;
    bool infected, locked, classified;
};
// The periods 3, 50, 7 and 11 share no factor, so the marks mix instead of always falling
// together. File 0 has one version and all three marks; file 350 has 12 versions and is infected
// and locked, but not classified.
Marks marksOf(size_t i) {
    const int versions[] = {1, 9, 12};
    return {versions[i % 3], i % 50 == 0, i % 7 == 0, i % 11 == 0};
}

TEST_F(TeamSpaceStressTest, FiveThousandItemsPageSortSearchAndWalkTheirHistory) {
    const int items = testkit::stressSize(5000, 600);
    const int folders = 20;
    // For 5 000 items this gives 1 000 pictures, 20 folders and 3 980 files; for 600 it gives 120,
    // 20 and 460. The three always add up to the total, which the row counts below rely on.
    const int pictures = items / 5;
    const int files = items - pictures - folders;
    const int64_t a = makeFolder(kTeamOne, 0, "A");
    const int64_t b = makeFolder(kTeamOne, a, "B");
    const int64_t big = makeFolder(kTeamOne, b, "Big");
    const int64_t gone = makeFolder(kTeamOne, b, "Gone");
    // Pictures and files get different steps for size and time, so the two kinds mix when sorted
    // by those columns instead of staying in two blocks.
    const std::vector<int64_t> pictureIds = children(kTeamOne, big, pictures, "pic ", 1, ".png", 37, 1000);
    const std::vector<int64_t> fileIds = children(kTeamOne, big, files, "doc ", 1, ".txt", 53, 700);
    const std::vector<int64_t> folderIds = children(kTeamOne, big, folders, "dir ", 0);
    // children() only reports a wrong count and goes on; the test has to stop here, because the
    // marks below are tied to these ids by index.
    ASSERT_EQ(static_cast<size_t>(files), fileIds.size());
    ASSERT_EQ(static_cast<size_t>(folders), folderIds.size());

    // The flags, one request per kind of file.
    std::map<std::tuple<int, bool, bool, bool>, std::vector<int64_t>> groups;
    std::map<int64_t, Marks> marks;
    for (size_t i = 0; i < fileIds.size(); ++i) {
        const Marks m = marksOf(i);
        marks[fileIds[i]] = m;
        // Three version counts and three yes-or-no marks make at most 24 groups, so thousands of
        // files need at most 24 requests.
        groups[std::make_tuple(m.versions, m.infected, m.locked, m.classified)].push_back(fileIds[i]);
    }
    for (const auto& group : groups) {
        Json::Value flags(Json::objectValue);
        flags["versions"] = std::get<0>(group.first);
        flags["status"] = std::get<1>(group.first) ? 5 : 0;
        flags["fileLockedStatus"] = std::get<2>(group.first) ? 1 : 0;
        flags["secretLevelId"] = std::get<3>(group.first) ? 3 : 0;
        setFlags(kTeamOne, group.second, flags);
    }
    std::set<int64_t> withoutRights;
    // Every second folder, so 10 of the 20, loses its rights.
    for (size_t i = 0; i < folderIds.size(); i += 2) withoutRights.insert(folderIds[i]);
    Json::Value noRights(Json::objectValue);
    noRights["author"] = 0;
    setFlags(kTeamOne, std::vector<int64_t>(withoutRights.begin(), withoutRights.end()), noRights);

    openPage();
    // Pages are asked of a loaded machine here: the delay window, tested on its own, stays away.
    page()->delay = 60000;
    openSpace(kTeamOne);
    // Kept for the folders opened near the end, when the current entry is no longer the one made
    // here.
    UserContext* space = current().context;
    // Each level is opened in turn, not just the deepest, so that each leaves an entry in the
    // history for the walk further down.
    page()->openTeamSpaceFolder(space, a, L"");
    page()->openTeamSpaceFolder(space, b, L"");
    page()->openTeamSpaceFolder(space, big, L"");
    pump();
    ASSERT_EQ(big, current().id);
    ASSERT_EQ(100u, itemsOf(fileRows()).size());

    // ---- rows to the end ----
    auto started = std::chrono::steady_clock::now();
    const int rowPages = pageToTheEnd(fileRows(), L"FilelistView_nextPage", L"teamSpace_FilelistView");
    const double rowSeconds = secondsSince(started);
    const std::vector<Vessa::CTeamspaceFileElementUI*> rows = itemsOf(fileRows());
    ASSERT_EQ(static_cast<size_t>(items), rows.size());
    // The count alone would not notice a page that repeats some items and leaves out as many
    // others; the distinct ids do.
    std::set<int64_t> distinct;
    for (auto* row : rows) {
        const FILE_DIR_INFO& info = row->getFileNode().fileInfo;
        distinct.insert(info.id);
        if (info.type == FILE_TYPE_DIR) {
            // A folder without rights is disabled as a whole row, whereas an infected file has
            // only its name disabled.
            EXPECT_EQ(withoutRights.count(info.id) == 0, row->IsEnabled()) << zplat::wideToUtf8(info.name);
            continue;
        }
        const auto it = marks.find(info.id);
        if (it == marks.end()) continue;  // a picture
        const Marks& m = it->second;
        DuiLib::CControlUI* version = row->FindSubControl(L"teamSpace_List_version");
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(m.versions >= 2, version->IsVisible()) << zplat::wideToUtf8(info.name);
        if (m.versions >= 2) {
            EXPECT_EQ(m.versions < 10 ? L"V" + std::to_wstring(m.versions) : std::to_wstring(m.versions),
                      std::wstring(version->GetText().GetData()));
        }
        EXPECT_EQ(m.locked, row->FindSubControl(L"teamSpace_List_lock")->IsVisible())
            << zplat::wideToUtf8(info.name);
        EXPECT_EQ(!m.infected, row->FindSubControl(L"teamSpace_List_listName")->IsEnabled())
            << zplat::wideToUtf8(info.name);
        EXPECT_EQ(m.classified ? 3 : 0, info.secretLevelId);
    }
    EXPECT_EQ(static_cast<size_t>(items), distinct.size()) << "pages never overlap";

    // ---- tiles to the end ----
    handle(L"largeIcon_selectchanged", L"teamSpace_largeIcon", L"selectchanged");
    ASSERT_EQ(0, current().viewMode);
    EXPECT_EQ(std::min<size_t>(200, items), itemsOf(fileTiles()).size()) << "tiles come 200 at a time";
    started = std::chrono::steady_clock::now();
    const int tilePages =
        pageToTheEnd(fileTiles(), L"tile_FilelistView_nextPage", L"teamSpace_tile_FilelistView");
    const double tileSeconds = secondsSince(started);
    EXPECT_EQ(static_cast<size_t>(items), itemsOf(fileTiles()).size());
    // The change to tiles was a step of its own in the history, so one step back returns to the
    // rows (view mode 1) of the same folder and not to its parent.
    handle(L"back_click", L"teamSpace_back");
    ASSERT_EQ(1, current().viewMode);

    // ---- each column both ways ----
    struct Sort {
        const wchar_t* key;
        std::string field, direction;
    } sorts[] = {
        {L"listHeaderItemName_click", "name", "asc"},   {L"listHeaderItemName_click", "name", "desc"},
        {L"listHeaderItemSize_click", "size", "asc"},   {L"listHeaderItemSize_click", "size", "desc"},
        {L"listHeaderItemCtime_click", "mtime", "asc"}, {L"listHeaderItemCtime_click", "mtime", "desc"},
    };
    started = std::chrono::steady_clock::now();
    std::map<std::string, std::wstring> firstByName;
    for (const Sort& s : sorts) {
        SCOPED_TRACE(s.field + " " + s.direction);
        handle(s.key, nullptr);
        ASSERT_EQ(s.field, page()->order.field);
        ASSERT_EQ(s.direction, page()->order.direction);
        const std::vector<Vessa::CTeamspaceFileElementUI*> sorted = itemsOf(fileRows());
        ASSERT_EQ(100u, sorted.size()) << "a new order starts at the first page";
        // The files of the page in the asked order (folders keep their own place).
        const FILE_DIR_INFO* previous = nullptr;
        for (auto* row : sorted) {
            const FILE_DIR_INFO& info = row->getFileNode().fileInfo;
            if (info.type == FILE_TYPE_DIR) continue;
            // Names are not compared pair by pair, as that would need the server's own collation.
            // The check after the loop, that the two directions begin with different names, stands
            // in for it.
            if (previous != nullptr && s.field != "name") {
                const int64_t before = s.field == "size" ? previous->size : previous->modifiedAt;
                const int64_t now = s.field == "size" ? info.size : info.modifiedAt;
                if (s.direction == "asc")
                    EXPECT_LE(before, now) << zplat::wideToUtf8(info.name);
                else
                    EXPECT_GE(before, now) << zplat::wideToUtf8(info.name);
            }
            // Points into the row's own record, which stays valid because the list is not refilled
            // while the loop runs.
            previous = &info;
        }
        if (s.field == "name") firstByName[s.direction] = namesOf(fileRows()).front();
    }
    EXPECT_NE(firstByName["asc"], firstByName["desc"]);
    const double sortSeconds = secondsSince(started);

    // ---- a search from the deep folder, with blanks in its word ----
    size_t hits = 0;
    // Counts the pictures whose index begins with 1. For 1 000 pictures these are 1, 10 to 19 and
    // 100 to 199, so 111; for 120 they are 1, 10 to 19 and 100 to 119, so 31.
    for (int i = 0; i < pictures; ++i) hits += std::to_string(i)[0] == '1' ? 1 : 0;
    started = std::chrono::steady_clock::now();
    // The blanks and the tab around the word are dropped, while the one inside it belongs to the
    // names and has to stay.
    searchFor(L"  pic 1\t");
    const double searchSeconds = secondsSince(started);
    EXPECT_EQ(L"pic 1", current().keyword);
    EXPECT_EQ(std::min<size_t>(hits, 100), itemsOf(searchRows()).size());
    std::wstring count = commonText(L"share2Me_showbtn_start_keyword") + L" " + std::to_wstring(hits) + L" " +
                         commonText(L"share2Me_showbtn_end_keyword");
    // The text gives the full number of hits even when the list stops at 100, and then adds the
    // limit message with 100 in place of its %d. With 111 hits both numbers appear.
    if (hits > 100) {
        std::wstring limit = msgText(L"msg_search_limit_info");
        count += limit.replace(limit.find(L"%d"), 2, L"100");
    }
    EXPECT_EQ(count, text(L"teamSpace_count"));
    for (auto* row : itemsOf(searchRows())) {
        const std::wstring& name = row->getFileNode().fileInfo.name;
        EXPECT_EQ(0u, name.find(L"pic 1")) << zplat::wideToUtf8(name);
    }
    handle(L"clearsearchbtn_click", L"teamSpace_clearsearchbtn");
    EXPECT_EQ(big, current().id);
    EXPECT_TRUE(current().keyword.empty());
    EXPECT_EQ(100u, itemsOf(fileRows()).size());

    // ---- twenty steps back and forth through the history ----
    const std::vector<Vessa::MyTeamSpaceFilesDirNode> history = page()->historyCopy();
    // The walk goes five steps back from the last entry, which takes at least six entries.
    ASSERT_GE(history.size(), 6u);
    started = std::chrono::steady_clock::now();
    while (page()->currentIndex() + 1 < history.size()) handle(L"next_click", L"teamSpace_next");
    size_t at = page()->currentIndex();
    ASSERT_EQ(history.size() - 1, at);
    for (int step = 0; step < 20; ++step) {
        // Steps 0 to 4 go back, 5 to 9 forward, and the same again for 10 to 19, so the walk never
        // leaves the history and ends on its last entry.
        const bool back = (step / 5) % 2 == 0;
        handle(back ? L"back_click" : L"next_click", back ? L"teamSpace_back" : L"teamSpace_next");
        at = back ? at - 1 : at + 1;
        ASSERT_EQ(at, page()->currentIndex()) << step;
        EXPECT_EQ(history[at].id, current().id) << step;
        EXPECT_EQ(history[at].keyword, current().keyword) << step;
    }
    const double walkSeconds = secondsSince(started);

    // ---- the folder before it is gone from the server: back stays where it is ----
    page()->openTeamSpaceFolder(space, gone, L"");
    page()->openTeamSpaceFolder(space, big, L"");
    pump();
    ASSERT_EQ(big, current().id);
    const size_t here = page()->currentIndex();
    ASSERT_TRUE(trashNode(kTeamOne, gone, 0));
    // The answer is set up first, because the notice comes up while the click below is still being
    // handled.
    answerNotice(true);
    handle(L"back_click", L"teamSpace_back");
    ASSERT_EQ(1u, answeredNotices().size());
    EXPECT_EQ(msgText(L"NoSuchDest"), answeredNotices()[0]);
    EXPECT_EQ(big, current().id);
    // The index has to stay as well as the folder: had it moved, the history would point at an
    // entry that the page does not show.
    EXPECT_EQ(here, page()->currentIndex());

    std::printf(
        "team-space folder of %d items: rows to the end in %.1f s (%d pages), tiles to the end in %.1f s "
        "(%d pages), six sorts in %.1f s, a search of %zu hits in %.2f s, 20 history steps in %.1f s\n",
        items, rowSeconds, rowPages, tileSeconds, tilePages, sortSeconds, hits, searchSeconds, walkSeconds);
}

}  // namespace
