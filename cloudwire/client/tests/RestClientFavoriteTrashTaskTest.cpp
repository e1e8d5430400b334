// Favourite, trash and server-task operations against the test cloud: what each request carries,
// the trash with its single, batch and whole-trash work, and the polling of server tasks.
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "tools/testkit/RestClientCloudTest.h"

namespace {

using testkit::RestClientCloudTest;

// The case tables call the clients through the fixture, so its members are public.
class RestClientFavoriteTrashTaskTest : public RestClientCloudTest {
public:
    // Moves a node to the trash the way a client deletes it.
    bool trash(int64_t owner, int64_t id, bool folder) {
        // The owner id comes before the node id in the path, so folder 7 of owner 1001 is
        // "/ufm/api/v2/folders/1001/7". The request goes straight to the test cloud and not
        // through the client under test, so a fault in the client cannot spoil a test's setup.
        const std::string path = std::string("/ufm/api/v2/") + (folder ? "folders/" : "files/") +
                                 std::to_string(owner) + "/" + std::to_string(id);
        // The token is alice's whatever the owner, so trashing a team node works only while alice
        // may delete in that space.
        return cloud().request("DELETE", path, "", tokenOf("alice")).status == 200;
    }

    // Asks the server directly for the node with alice's token. Only a 200 counts, so a node in
    // the trash, a deleted one and one that alice may not read all come out as false.
    bool exists(int64_t owner, int64_t id, bool folder) {
        const std::string path = std::string("/ufm/api/v2/") + (folder ? "folders/" : "files/") +
                                 std::to_string(owner) + "/" + std::to_string(id);
        return cloud().request("GET", path, "", tokenOf("alice")).status == 200;
    }

    // Reads the server's count of the direct entries of a folder, files and folders together. The
    // HTTP status is not checked: a JSON object without "totalCount" reads as 0, so a caller
    // should expect a number above 0.
    int64_t children(int64_t owner, int64_t folder) {
        const testcloud::HttpResult r = cloud().request(
            "POST", "/ufm/api/v2/folders/" + std::to_string(owner) + "/" + std::to_string(folder) + "/items",
            "{}", tokenOf("alice"));
        return r.json()["totalCount"].asInt64();
    }

    // Polls a task until it is no longer "Doing"; the number of polls in polls.
    std::string finish(const std::string& taskId, int& polls, std::string* conflicts = nullptr) {
        // There is no pause between polls, so the tests rely on the test cloud moving a task on
        // with each query. A task still at work after ten polls comes back as "Doing", which fails
        // the caller's comparison instead of hanging the test.
        std::string status;
        polls = 0;
        do {
            // Cleared before each query so that a call that returns 0 without writing a status
            // cannot pass off the text of the poll before.
            status.clear();
            // The conflicts pointer chooses the client call as well as the output: with it the
            // trash variant is asked, without it the plain one. Both are asked through alice's
            // client, so this helper cannot follow a task that another user created.
            const int r = conflicts ? client->queryTrashTaskStatus(taskId, status, *conflicts)
                                    : client->queryTaskStatus(taskId, status);
            // A failed query becomes text, for example "error -1404", and is not counted in polls.
            // Callers can thus tell it from a status the server reported, such as "NotFound".
            if (r != 0) return "error " + std::to_string(r);
            ++polls;
        } while (status == "Doing" && polls < 10);
        return status;
    }
};

// Each row gives a label, the call, its expected result, then the method, path and body of the
// request. Many rows expect -1404 because ids such as 5 or 77 name nothing in the fresh cloud;
// what matters there is the request, which has to be right even when the server refuses it.
TEST_F(RestClientFavoriteTrashTaskTest, EachOperationSendsItsRequest) {
    expectSent(
        {
            {"copy to a team space",
             [&] {
                 std::string id;
                 // The method name is translated: "copytoteam" goes out as type "copy" with method
                 // "2". An empty source list is still sent as an empty array and accepted.
                 return client->addRestTask(1001, {}, 5001, 0, "copytoteam", true, id);
             },
             0, "PUT", "/ufm/api/v2/tasks/nodes",
             R"({"autoRename":true,"destFolderId":0,"destOwnerId":5001,"method":"2","srcNodeList":[],"srcOwnerId":1001,"type":"copy"})"},
            {"save keeps its type and an empty method",
             [&] {
                 std::string id;
                 return client->addRestTask(1001, {}, 1001, 0, "save", false, id);
             },
             0, "PUT", "/ufm/api/v2/tasks/nodes",
             R"({"autoRename":false,"destFolderId":0,"destOwnerId":1001,"method":"","srcNodeList":[],"srcOwnerId":1001,"type":"save"})"},
            {"empty the trash",
             [&] {
                 std::string id;
                 // The two trash tasks send srcOwnerId as the text "1001", while the copy tasks
                 // above send it as a number. The comparison tells the two apart, so the helpers
                 // cannot share one way of writing the owner.
                 return client->deleteTrashFileAll(1001, id);
             },
             0, "PUT", "/ufm/api/v2/tasks/nodes", R"({"srcOwnerId":"1001","type":"cleanTrash"})"},
            {"restore the trash",
             [&] {
                 std::string id;
                 return client->restoreTrashFileAll(1001, id);
             },
             0, "PUT", "/ufm/api/v2/tasks/nodes", R"({"srcOwnerId":"1001","type":"restoreTrash"})"},
            {"task status, the id one path segment",
             [&] {
                 std::string status;
                 // The slashes have to be escaped as %2F. Sent raw, "a/../b" would be three
                 // segments and could be resolved to another path.
                 return client->queryTaskStatus("a/../b", status);
             },
             -1404, "GET", "/ufm/api/v2/tasks/nodes/a%2F..%2Fb", ""},
            {"favourites: a POST without body",
             [&] {
                 std::list<FavorNodeInfo> l;
                 int64_t total = 0;
                 return client->listFavorFile(1001, l, total);
             },
             0, "POST", "/ufm/api/v2/favorites/1001/items", ""},
            {"a favourite", [&] { return client->deleteFavorFile(77); }, -1404, "DELETE",
             "/ufm/api/v2/favorites/77", ""},
            {"adding a favourite sends nothing", [&] { return client->addFavorFile(FavorNodeInfoEx()); }, 0,
             "", "", ""},
            {"trash listing",
             [&] {
                 std::list<FileNodeInfo> files;
                 std::list<FolderNodeInfo> folders;
                 int64_t total = 0;
                 ListParam p;
                 p.limit = 50;
                 p.offset = 10;
                 // Field and direction travel together as one object in the "order" array, not as
                 // keys of their own beside limit and offset.
                 p.field = "modifiedAt";
                 p.direction = "DESC";
                 return client->listTrashFile(1001, files, folders, total, p);
             },
             0, "POST", "/ufm/api/v2/trash/1001",
             R"({"limit":50,"offset":10,"order":[{"direction":"DESC","field":"modifiedAt"}]})"},
            {"batch delete: the ids as one text and nothing else",
             [&] {
                 return client->deleteTrashFileBatch(1001, {5, 6, 7});
             },
             -1404, "POST", "/ufm/api/v2/trash/1001/batch/delete", R"({"nodeIds":"5,6,7"})"},
            {"batch restore",
             [&] {
                 std::string failed;
                 // Target folders and nodes are two lists of equal length, and each is joined by
                 // commas into its own text: {0, 0} becomes "0,0" and {5, 6} becomes "5,6".
                 return client->restoreTrashFileBatch(1001, {0, 0}, {5, 6}, failed);
             },
             -1404, "PUT", "/ufm/api/v2/trash/1001/batch/restore",
             R"({"autoRename":true,"destFolderIds":"0,0","nodeIds":"5,6"})"},
            {"restore into one folder",
             [&] { return client->restoreTrashFileBatchToDestFolder(1001, 0, "5,6"); }, -1404, "PUT",
             "/ufm/api/v2/trash/1001/batch", R"({"autoRename":true,"destFolderId":0,"nodeIds":"5,6"})"},
            {"restore one: a PUT without body", [&] { return client->restoreTrashFile(1001, 5); }, -1404,
             "PUT", "/ufm/api/v2/trash/1001/5", ""},
            {"delete one", [&] { return client->deleteTrashFile(1001, 5); }, -1404, "DELETE",
             "/ufm/api/v2/trash/1001/5", ""},
            {"infected files with no ids",
             [&] { return client->recoverVirusFile(1001, {}, L"r\u00e9sum\u00e9.doc", L"alice", 1001); }, 0,
             "POST", "/uam/api/v2/mails/virusApply",
             "{\"fileName\":\"r\xc3\xa9sum\xc3\xa9.doc\",\"loginName\":\"alice\",\"nodeId\":\"\",\"ownerId\":"
             "1001,\"userId\":1001}"},
        },
        SentRule::LastRequest, [&] { freshStart(); });
}

// Follows one source folder through four stages: a copy that meets a name conflict, the same
// target with renaming allowed, a task the server refuses, and replies with an unexpected success
// status. The stages build on each other, since the counts of the second start from what the first
// left in dest.
TEST_F(RestClientFavoriteTrashTaskTest, ACopyTaskIsPolledToItsOutcome) {
    const int64_t source = makeFolder(kAlice, 0, "source");
    const int64_t a = makeFile(kAlice, source, "a.txt", "a");
    const int64_t b = makeFile(kAlice, source, "b.txt", "b");
    const int64_t dest = makeFolder(kTeam, 0, "dest");
    ASSERT_GT(makeFile(kTeam, dest, "b.txt", "older"), 0);
    cloud().clearJournal();

    // A marker value, so that the check after the call proves that the client really wrote an id.
    std::string taskId = "unset";
    ASSERT_EQ(client->addRestTask(kAlice, {a, b}, kTeam, dest, "copytoteam", false, taskId), 0);
    EXPECT_NE(taskId, "unset");
    // Both sides are parsed before they are compared, so key order and spacing do not matter, but
    // the order of the nodes in the array does.
    EXPECT_EQ(parse(lastRequest("/tasks/nodes")["body"].asString())["srcNodeList"],
              parse("[{\"srcNodeId\":" + std::to_string(a) + "},{\"srcNodeId\":" + std::to_string(b) + "}]"));
    // The text starts non-empty to show that the client adds to it. With one conflicting node the
    // result is "prior;" followed directly by that id, so no separator is put in front of the
    // first id.
    std::string conflicts = "prior;";
    int polls = 0;
    EXPECT_EQ(finish(taskId, polls, &conflicts), "AsyncNodesConflict");
    EXPECT_EQ(polls, 2) << "the first poll sees the task at work";
    EXPECT_EQ(conflicts, "prior;" + std::to_string(b)) << "the conflicting ids are appended";
    EXPECT_EQ(children(kTeam, dest), 2) << "a.txt copied, b.txt left as it was";

    // With renaming on, b.txt no longer conflicts. The target goes from 2 entries to 4: one for
    // the copy of b.txt and one for the folder, whose own files are not counted.
    ASSERT_EQ(client->addRestTask(kAlice, {b, source}, kTeam, dest, "copytoteam", true, taskId), 0);
    EXPECT_EQ(finish(taskId, polls), "Success");
    EXPECT_EQ(children(kTeam, dest), 4) << "renamed copies of the file and the folder";

    // The server's refusals of a task come back as its status.
    ASSERT_EQ(carol->addRestTask(kAlice, {a}, kCarol, 0, "copytoperson", true, taskId), 0);
    // Carol's task is queried by hand because finish() asks as alice. The first query finds the
    // task still at work and only the second carries the outcome, as in the two polls counted
    // above.
    std::string status;
    ASSERT_EQ(carol->queryTaskStatus(taskId, status), 0);
    ASSERT_EQ(carol->queryTaskStatus(taskId, status), 0);
    EXPECT_EQ(status, "Forbidden") << "carol may not read alice's files";
    // A task of another user answers like one that does not exist, with -1404 and not -1403.
    EXPECT_EQ(client->queryTaskStatus(taskId, status), -1404) << "a task is its creator's";
    EXPECT_EQ(client->queryTaskStatus("no-such-task", status), -1404);

    // A 200 where the server creates a task: 0, and the task id stays as it was.
    scriptReply("PUT", "/ufm/api/v2/tasks/nodes", 200, R"({"id":"other"})", 3);
    // The scripted 200 covers the three calls below. Each returns 0 and none takes "other" from
    // the body, so a result of 0 alone does not prove that a task was created; a caller has to
    // look at the id too.
    taskId = "kept";
    EXPECT_EQ(client->addRestTask(kAlice, {a}, kAlice, 0, "copytoperson", true, taskId), 0);
    EXPECT_EQ(client->deleteTrashFileAll(kAlice, taskId), 0);
    EXPECT_EQ(client->restoreTrashFileAll(kAlice, taskId), 0);
    EXPECT_EQ(taskId, "kept");
}

// Runs the trash through its life in one sequence: list by pages, restore one, delete one for
// good, restore a folder, then empty everything by a task. Each step relies on what the earlier
// ones left in the trash.
TEST_F(RestClientFavoriteTrashTaskTest, TheTrashOfAnOwner) {
    const int64_t folder = makeFolder(kAlice, 0, "old");
    // This file goes to the trash along with its folder and is no entry of its own there, which is
    // why the total below is 3 and not 4.
    const int64_t inside = makeFile(kAlice, folder, "inside.txt", "i");
    const int64_t one = makeFile(kAlice, 0, "one.txt", "1");
    const int64_t two = makeFile(kAlice, 0, "two.txt", "2");
    ASSERT_TRUE(trash(kAlice, one, false));
    ASSERT_TRUE(trash(kAlice, two, false));
    ASSERT_TRUE(trash(kAlice, folder, true));

    // Pages of two: the loop ends when the pages have brought the total.
    std::list<FileNodeInfo> files;
    std::list<FolderNodeInfo> folders;
    int64_t total = 0;
    ListParam page;
    // With three entries and pages of two, the first call brings 2, which is less than 3, so the
    // offset moves to 2; the second brings the last one and the loop ends after 2 pages.
    page.limit = 2;
    int pages = 0;
    while (true) {
        // The client appends to both lists, so growth is measured against the size before the
        // call. A page that brings nothing ends the loop even if the total was never reached.
        const size_t before = files.size() + folders.size();
        ASSERT_EQ(client->listTrashFile(kAlice, files, folders, total, page), 0);
        ++pages;
        ASSERT_LT(pages, 10);
        const size_t now = files.size() + folders.size();
        if (now == before || static_cast<int64_t>(now) >= total) break;
        // The step is the page size and not the number of entries received, since offset and limit
        // count files and folders in one sequence.
        page.offset += page.limit;
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(total, 3) << "one count for files and folders";
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front().id, folder);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.front().id, one);

    ASSERT_EQ(client->restoreTrashFile(kAlice, one), 0);
    EXPECT_TRUE(exists(kAlice, one, false));
    ASSERT_EQ(client->deleteTrashFile(kAlice, two), 0);
    EXPECT_EQ(client->restoreTrashFile(kAlice, two), -1404) << "gone for good";
    EXPECT_EQ(carol->deleteTrashFile(kAlice, folder), -1403) << "another user's trash";

    // Restoring into one folder, then emptying the trash by a task.
    ASSERT_EQ(client->restoreTrashFileBatchToDestFolder(kAlice, 0, std::to_string(folder)), 0);
    EXPECT_TRUE(exists(kAlice, inside, false)) << "the folder came back with what it held";
    // The folder has to go back to the trash first, or the task below would have nothing to
    // remove.
    ASSERT_TRUE(trash(kAlice, folder, true));
    std::string taskId;
    ASSERT_EQ(client->deleteTrashFileAll(kAlice, taskId), 0);
    int polls = 0;
    // "NotFound" is here the status text of a query that returned 0. Had the query itself failed,
    // finish() would have given "error -1404".
    EXPECT_EQ(finish(taskId, polls), "NotFound") << "the server forgets a trash task that ended well";
    // Without clearing, the entries appended by the paging loop would still be in the lists and
    // the emptiness check would fail.
    files.clear();
    folders.clear();
    EXPECT_EQ(client->listTrashFile(kAlice, files, folders, total, ListParam()), 0);
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(files.empty() && folders.empty());
}

// A batch restore can succeed in part: nodes that can go back do so, and the call still returns
// -1404 with the ids of those that cannot. A caller must not take that code to mean that nothing
// changed.
TEST_F(RestClientFavoriteTrashTaskTest, BatchRestoreNamesTheNodesWhoseFolderIsGone) {
    const int64_t folder = makeFolder(kAlice, 0, "parent");
    const int64_t orphan = makeFile(kAlice, folder, "orphan.txt", "o");
    const int64_t free = makeFile(kAlice, 0, "free.txt", "f");
    // The order matters. The orphan is trashed on its own before its folder, so it becomes a
    // separate entry whose parent is then gone; trashed after the folder, it would have gone along
    // inside it.
    ASSERT_TRUE(trash(kAlice, orphan, false));
    ASSERT_TRUE(trash(kAlice, free, false));
    ASSERT_TRUE(trash(kAlice, folder, true));

    std::string failed = "unset";
    // The empty first list names no target folders, so each node goes back to where it came from.
    EXPECT_EQ(client->restoreTrashFileBatch(kAlice, {}, {orphan, free}, failed), -1404);
    EXPECT_EQ(failed, std::to_string(orphan));
    EXPECT_TRUE(exists(kAlice, free, false)) << "the others are restored";

    // Another 404 keeps -1404 and leaves the text alone.
    failed = "unset";
    // The file was restored a moment ago and is no longer in the trash. The code is the same as
    // before, so only the untouched text tells this case from the one with a missing folder.
    EXPECT_EQ(client->restoreTrashFileBatch(kAlice, {}, {free}, failed), -1404);
    EXPECT_EQ(failed, "unset");

    // Restoring the whole trash brings the folder back, and the orphan with it.
    std::string taskId;
    ASSERT_EQ(client->restoreTrashFileAll(kAlice, taskId), 0);
    int polls = 0;
    std::string conflicts;
    // Passing conflicts sends this through the trash status query, which reports the forgotten
    // task in the same way as the plain one.
    EXPECT_EQ(finish(taskId, polls, &conflicts), "NotFound");
    EXPECT_TRUE(exists(kAlice, folder, true));
    EXPECT_TRUE(exists(kAlice, orphan, false));
}

TEST_F(RestClientFavoriteTrashTaskTest, TeamRolesGovernTheTeamTrash) {
    const int64_t file = makeFile(kTeam, 0, "team.txt", "t");
    ASSERT_TRUE(trash(kTeam, file, false));
    std::list<FileNodeInfo> files;
    std::list<FolderNodeInfo> folders;
    int64_t total = 0;
    EXPECT_EQ(carol->listTrashFile(kTeam, files, folders, total, ListParam()), 0)
        << "a viewer reads the trash";
    EXPECT_EQ(carol->restoreTrashFile(kTeam, file), -1403) << "but changes nothing";
    EXPECT_EQ(carol->deleteTrashFileBatch(kTeam, {file}), -1403);
    // This client belongs to the test and hides the fixture's member of the same name until the
    // test ends.
    std::unique_ptr<RestClient> bob = clientFor("bob");
    // The success also shows that carol's refused calls left the file in the trash, as a batch
    // delete of an absent node gives -1404.
    EXPECT_EQ(bob->deleteTrashFileBatch(kTeam, {file}), 0) << "an author member does";
}

TEST_F(RestClientFavoriteTrashTaskTest, FavouritesAndInfectedFiles) {
    const int64_t file = makeFile(kAlice, 0, "fav.txt", "f");
    // The favourite is made by a direct request because addFavorFile returns 0 without sending
    // anything. The server expects the node's id and owner nested under "node".
    Json::Value body;
    body["node"]["id"] = static_cast<Json::Int64>(file);
    body["node"]["ownedBy"] = static_cast<Json::Int64>(kAlice);
    ASSERT_EQ(cloud().request("POST", "/ufm/api/v2/favorites", writeJson(body), tokenOf("alice")).status,
              201);

    std::list<FavorNodeInfo> favourites;
    int64_t total = 0;
    ASSERT_EQ(client->listFavorFile(kAlice, favourites, total), 0);
    ASSERT_EQ(favourites.size(), 1u);
    EXPECT_EQ(total, 1);
    EXPECT_EQ(favourites.front().name, "fav.txt");
    EXPECT_EQ(favourites.front().node.id, file);
    // A favourite has an id of its own beside that of its node, and reading or deleting the
    // favourite takes this one.
    const int64_t id = favourites.front().id;

    FavorNodeInfo one;
    ASSERT_EQ(client->getFavorFileInfo(id, one), 0);
    EXPECT_EQ(one.node.ownedBy, kAlice);
    // Carol gets -1404 for a single favourite of alice's but -1403 for alice's whole list, since
    // the list is addressed by its owner and the favourite is not.
    EXPECT_EQ(carol->getFavorFileInfo(id, one), -1404) << "a favourite is its user's";
    EXPECT_EQ(carol->listFavorFile(kAlice, favourites, total), -1403);
    ASSERT_EQ(client->deleteFavorFile(id), 0);
    EXPECT_EQ(client->getFavorFileInfo(id, one), -1404);

    // A single id is sent as plain text without a separator; the request table shows that an empty
    // list gives an empty text.
    EXPECT_EQ(client->recoverVirusFile(kAlice, {file}, L"fav.txt", L"alice", kAlice), 0);
    EXPECT_EQ(parse(lastRequest("/virusApply")["body"].asString())["nodeId"].asString(),
              std::to_string(file));
    // Two different refusals share one code. Here alice's client names carol as the applicant; in
    // the next call carol applies for herself, but for a file she has no access to.
    EXPECT_EQ(client->recoverVirusFile(kAlice, {file}, L"fav.txt", L"carol", kCarol), -1403)
        << "one applies for oneself";
    EXPECT_EQ(carol->recoverVirusFile(kAlice, {file}, L"fav.txt", L"carol", kCarol), -1403)
        << "for files one may read";
}

}  // namespace
