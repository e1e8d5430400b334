// Every reply reader, fed a reply that is not JSON at all, reports -1000 and leaves the caller's
// records as they were; a blank reply keeps the reader's own result.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/codec/JsonParserTrash.h"
#include "cloudwire/codec/tests/CodecTestKit.h"

namespace {

using codectest::reply;

// Lets readers with different record types be checked by the same loops.
struct Outcome {
    int result;
    bool untouched;  // the caller's record or list holds what it held before
};

// One row per reader. The read function builds a new record with a marker in it, runs the reader
// and looks at the marker afterwards, so no run sees the record of an earlier one.
struct ReaderCase {
    const char* name;
    std::function<Outcome(DATA_BUFFER_STRU&)> read;
    // 0 for all rows but parseListFolderResult, which reports -1000 for a blank reply as well.
    int blankResult;  // the reader's result for an empty or blank reply
};

// Markers are 7, "kept", true, or a container with a known size. A new row needs a marker that
// differs from the record's default, or a reader that reset the record would go unnoticed.
const ReaderCase kReaders[] = {
    // Account
    {"parseLoginRespInfo",
     [](DATA_BUFFER_STRU& b) {
         LoginRespInfo r;
         r.userId = 7;
         const int rc = JsonParser::parseLoginRespInfo(b, r);
         return Outcome{rc, r.userId == 7};
     },
     0},
    {"parseTwoFactorAuthInfo",
     [](DATA_BUFFER_STRU& b) {
         TwoFactorAuthInfo r;
         r.mobile = "kept";
         const int rc = JsonParser::parseTwoFactorAuthInfo(b, r);
         return Outcome{rc, r.mobile == "kept"};
     },
     0},
    {"parseSignDeclaration",
     [](DATA_BUFFER_STRU& b) {
         // Starts as true so that a reader which cleared the flag before failing would be caught.
         bool signedIn = true;
         const int rc = JsonParser::parseSignDeclaration(b, signedIn);
         return Outcome{rc, signedIn};
     },
     0},
    {"parseRegionInfo",
     [](DATA_BUFFER_STRU& b) {
         // Starting with one element catches both a clear (size 0) and an append (size 2).
         std::vector<RegionIdInfo> regions(1);
         const int rc = JsonParser::parseRegionInfo(b, regions);
         return Outcome{rc, regions.size() == 1};
     },
     0},
    // Transfer
    {"parseUploadInfo",
     [](DATA_BUFFER_STRU& b) {
         UploadInfo r;
         r.uploadUrl = "kept";
         const int rc = JsonParser::parseUploadInfo(b, r);
         return Outcome{rc, r.uploadUrl == "kept"};
     },
     0},
    {"parseDownloadInfo",
     [](DATA_BUFFER_STRU& b) {
         std::string url = "kept";
         const int rc = JsonParser::parseDownloadInfo(b, url);
         return Outcome{rc, url == "kept"};
     },
     0},
    // Files
    {"parseFileObj",
     [](DATA_BUFFER_STRU& b) {
         FileItem f;
         f.id = 7;
         const int rc = JsonParser::parseFileObj(b, f);
         return Outcome{rc, f.id == 7};
     },
     0},
    {"parseListFolderResult",
     [](DATA_BUFFER_STRU& b) {
         // Starts empty, unlike the other lists, because it holds raw pointers to records that the
         // reader allocates. Here untouched means that nothing was added and the total is still 7.
         std::list<FileItem*> items;
         int64_t total = 7;
         const int rc = JsonParser::parseListFolderResult(b, items, total);
         const bool untouched = items.empty() && total == 7;
         // Records in the list belong to the caller, so any that a reader did add are freed before
         // the lambda returns.
         for (FileItem* item : items) delete item;
         return Outcome{rc, untouched};
     },
     -1000},
    {"parseFilePath",
     [](DATA_BUFFER_STRU& b) {
         // The ids and names are filled as two separate lists; both have to stay empty, so a
         // half-done read counts as touched.
         std::vector<int64_t> ids;
         std::vector<std::string> names;
         const int rc = JsonParser::parseFilePath(b, ids, names);
         return Outcome{rc, ids.empty() && names.empty()};
     },
     0},
    // Access control
    {"parseAccessNode",
     [](DATA_BUFFER_STRU& b) {
         AccesNode r;
         r.role = "kept";
         const int rc = JsonParser::parseAccessNode(b, r);
         return Outcome{rc, r.role == "kept"};
     },
     0},
    {"parseSystemRoleList",
     [](DATA_BUFFER_STRU& b) {
         std::vector<PermissionRole> roles(1);
         const int rc = JsonParser::parseSystemRoleList(b, roles);
         return Outcome{rc, roles.size() == 1};
     },
     0},
    // Directory
    {"parseEnterpriseName",
     [](DATA_BUFFER_STRU& b) {
         TeamMemberlist r;
         r.name = "kept";
         const int rc = JsonParser::parseEnterpriseName(b, r);
         return Outcome{rc, r.name == "kept"};
     },
     0},
    {"parseSearchMemberList",
     [](DATA_BUFFER_STRU& b) {
         std::vector<TeamMemberlist> users(1);
         const int rc = JsonParser::parseSearchMemberList(b, users);
         return Outcome{rc, users.size() == 1};
     },
     0},
    // Groups
    {"parseGroupNode",
     [](DATA_BUFFER_STRU& b) {
         GroupNode g;
         g.name = "kept";
         const int rc = JsonParser::parseGroupNode(b, g);
         return Outcome{rc, g.name == "kept"};
     },
     0},
    // Messages
    {"parseMsgInfo (list)",
     [](DATA_BUFFER_STRU& b) {
         // The list argument selects the overload for many messages; parseMsgInfo also has one
         // that takes a single MsgNode.
         std::list<MsgNode> list(1);
         int64_t total = 7;
         const int rc = JsonParser::parseMsgInfo(b, list, total);
         return Outcome{rc, list.size() == 1 && total == 7};
     },
     0},
    // Share links and shares
    {"parseShareLinkNode",
     [](DATA_BUFFER_STRU& b) {
         ShareLinkNode link;
         link.id = "kept";
         const int rc = JsonParser::parseShareLinkNode(b, link);
         return Outcome{rc, link.id == "kept"};
     },
     0},
    {"parseApplyInfo",
     [](DATA_BUFFER_STRU& b) {
         std::vector<ApplyList> entries(1);
         const int rc = JsonParser::parseApplyInfo(b, entries);
         return Outcome{rc, entries.size() == 1};
     },
     0},
    {"parseShareUserId",
     [](DATA_BUFFER_STRU& b) {
         int64_t id = 7;
         const int rc = JsonParser::parseShareUserId(b, id);
         return Outcome{rc, id == 7};
     },
     0},
    {"parseShareNodeList",
     [](DATA_BUFFER_STRU& b) {
         std::vector<ShareNode> nodes(1);
         // The total is an output of its own: a reader that kept the nodes but set the total to 0
         // would fail the row.
         int64_t total = 7;
         const int rc = JsonParser::parseShareNodeList(b, nodes, total);
         return Outcome{rc, nodes.size() == 1 && total == 7};
     },
     0},
    // Team spaces
    {"parseTeamspace",
     [](DATA_BUFFER_STRU& b) {
         TeamspaceNode t;
         t.name = "kept";
         const int rc = JsonParser::parseTeamspace(b, t);
         return Outcome{rc, t.name == "kept"};
     },
     0},
    // Trash, favourites and tasks
    {"parseTrashNodeFileList",
     [](DATA_BUFFER_STRU& b) {
         std::list<FileNodeInfo> files(1);
         int64_t total = 7;
         const int rc = JsonParser::parseTrashNodeFileList(b, files, total);
         return Outcome{rc, files.size() == 1 && total == 7};
     },
     0},
    {"parseTaskInfo",
     [](DATA_BUFFER_STRU& b) {
         // The output is a bare string, so the marker is the whole value and not one field of a
         // record.
         std::string id = "kept";
         const int rc = JsonParser::parseTaskInfo(b, id);
         return Outcome{rc, id == "kept"};
     },
     0},
};

// Runs each reader on each unreadable text. Both halves matter: the code tells the caller that the
// reply was no JSON, and the unchanged record means that earlier data survives the failure.
TEST(UnreadableReplyTest, TextThatIsNotJsonFailsAndLeavesRecords) {
    for (const ReaderCase& reader : kReaders) {
        for (const char* text : codectest::unreadable::kReplies) {
            SCOPED_TRACE(std::string(reader.name) + " <- " + text);
            // Readers take the buffer by non-const reference, so each run gets its own and cannot
            // be affected by what another did to it.
            auto b = reply(text);
            const Outcome o = reader.read(*b);
            EXPECT_EQ(o.result, codectest::unreadable::kResult);
            EXPECT_TRUE(o.untouched);
        }
    }
}

// Only the result is compared here; what a reader does to the record on a blank reply is left
// open.
TEST(UnreadableReplyTest, BlankRepliesKeepTheReadersResult) {
    for (const ReaderCase& reader : kReaders) {
        for (const char* text : codectest::unreadable::kBlank) {
            SCOPED_TRACE(std::string(reader.name) + " <- '" + text + "'");
            auto b = reply(text);
            EXPECT_EQ(reader.read(*b).result, reader.blankResult);
        }
    }
}

// Valid JSON of the wrong shape is not unreadable: it never gives -1000 ("null" is left out, as
// the listing reader treats a null root as no reply).
TEST(UnreadableReplyTest, JsonOfTheWrongShapeStillReads) {
    // Any result other than -1000 passes, since readers may differ in how they report a wrong
    // shape. For parseListFolderResult this separates "[]" from a blank reply, which does give
    // -1000.
    for (const ReaderCase& reader : kReaders) {
        for (const char* text : {"42", "[]", "{}", "\"text\""}) {
            SCOPED_TRACE(std::string(reader.name) + " <- " + text);
            auto b = reply(text);
            EXPECT_NE(reader.read(*b).result, codectest::unreadable::kResult);
        }
    }
}

}  // namespace
