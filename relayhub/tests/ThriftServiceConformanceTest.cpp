// Every operation of the add-in protocol from a second process against the real server over
// loopback TCP, as the plug-ins call it: one table per state of the host, each row a call and
// the answer it must get (failure forms included), and the protocol's own cases (reply-type
// messages, unknown names, missing and mistyped fields) on raw connections.
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/messages/Messages.h"
#include "platform/text/Text.h"
#include "relayhub/tests/RelayhubCloudSupport.h"
#include "relayhub/tests/RelayhubTestSupport.h"
#include "tools/testkit/TestWindow.h"

namespace relayhubtest {
namespace {

using VessaThriftService::File_Node;
using VessaThriftService::TeamSpace_Node;
using VessaThriftService::TeamSpaceMember_Node;
using VessaThriftService::ThriftServiceClient;
using VessaThriftService::TransTask_RootNode;

// Answers as text, so that a row states its expectation in one string.
std::string text(int64_t value) { return std::to_string(value); }
// A 32-bit result passed to text without a cast would not compile: its conversions to int64_t and
// to bool rank equally. That is why the rows wrap such results in int64_t(...), while comparisons
// reach this overload directly.
std::string text(bool value) { return value ? "true" : "false"; }
// The quotes keep an empty string visible in a row: it shows as two quote marks.
std::string inQuotes(const std::string& value) { return "\"" + value + "\""; }
// Gives id, name, type and extra type, so a folder with id 7 reads {7 "Docs" type 0 extra 0}.
std::string text(const File_Node& node) {
    return "{" + text(node.id) + " " + inQuotes(node.name) + " type " + text(int64_t(node.type)) + " extra " +
           text(int64_t(node.extraType)) + "}";
}
// Lists names alone, in the order they were answered, so a row with several names checks the order
// too. The opening bracket makes the length 1, so the first name gets no space before it: two
// folders read ["Docs" "PC01"].
std::string text(const std::vector<File_Node>& nodes) {
    std::string all = "[";
    for (const File_Node& node : nodes) all += (all.size() > 1 ? " " : "") + inQuotes(node.name);
    return all + "]";
}
// Ids alone, as in [5001]; names and other fields of a team space are not compared.
std::string text(const std::vector<TeamSpace_Node>& nodes) {
    std::string all = "[";
    for (const auto& node : nodes) all += (all.size() > 1 ? " " : "") + text(node.id);
    return all + "]";
}
// Each member as id:role, in the order answered.
std::string text(const std::vector<TeamSpaceMember_Node>& nodes) {
    std::string all = "[";
    for (const auto& node : nodes) all += (all.size() > 1 ? " " : "") + text(node.id) + ":" + node.role;
    return all + "]";
}
// Compares nothing but the group, so a task that was not found reads as group "".
std::string text(const TransTask_RootNode& node) { return "group " + inQuotes(node.group); }

// One call with the text its answer must have. The call may capture locals of the test by
// reference, so a row must not outlive the test body that builds it.
struct Row {
    // Takes a lambda of whatever type and stores it in the std::function member; the lambda must
    // return something that converts to std::string.
    template <typename Call>
    Row(const char* w, Call c, std::string e) : what(w), call(c), expected(std::move(e)) {}
    // The pointer is kept without a copy, so it has to be a string literal or something else that
    // lives as long as the row.
    const char* what;
    std::function<std::string(ThriftServiceClient&)> call;
    std::string expected;
};

// Each row on a connection of its own, as the menu extension calls.
void runRows(const std::vector<Row>& rows) {
    // Rows run strictly in table order, and some rely on it: a rename, for instance, changes the
    // path a later row reads.
    for (const Row& row : rows) {
        // Fresh for each row, so an answer left empty by a failed call cannot be mistaken for that
        // of the row before.
        std::string answer, failure;
        const bool called = callPlugin([&](ThriftServiceClient& c) { answer = row.call(c); }, &failure);
        // EXPECT rather than ASSERT, so one failing row does not hide the results of those after
        // it.
        EXPECT_TRUE(called) << row.what << ": " << failure;
        EXPECT_EQ(row.expected, answer) << row.what;
    }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ThriftServiceConformanceTest : public RelayhubTest {};

// The failure form follows the kind of answer: -1 for an id, -1000 for most result codes, false
// for a yes or no, and an empty list or string. Three rows differ: the status is 4, the
// permissions are 0, and addFullBackup answers -1. isAdministratorUser is false here even when the
// tests run as root, unlike in the signed-in test below.
TEST_F(ThriftServiceConformanceTest, WithoutSignedInUserEveryOperationAnswersItsFailureForm) {
    ASSERT_TRUE(startHost("no-context"));
    const std::vector<Row> rows = {
        {"getServiceStatus",
         [](ThriftServiceClient& c) -> std::string { return text(int64_t(c.getServiceStatus())); }, "4"},
        {"getCurrentUserId", [](ThriftServiceClient& c) -> std::string { return text(c.getCurrentUserId()); },
         "-1"},
        {"listRemoteDir",
         [](ThriftServiceClient& c) -> std::string {
             std::vector<File_Node> r;
             c.listRemoteDir(r, 0, kAlice, 1);
             return text(r);
         },
         "[]"},
        {"listLocalDir",
         [](ThriftServiceClient& c) -> std::string {
             std::vector<File_Node> r;
             c.listLocalDir(r, "C:\\install");
             return text(r);
         },
         "[]"},
        {"GetPathName",
         [](ThriftServiceClient& c) -> std::string {
             // Starts non-empty on purpose: the expected empty string can then come only from the
             // call having overwritten it. The other rows that start with "x" work the same way.
             std::string r = "x";
             c.GetPathName(r, 1);
             return inQuotes(r);
         },
         "\"\""},
        {"checkFileExist", [](ThriftServiceClient& c) -> std::string { return text(c.checkFileExist(1)); },
         "false"},
        {"upload",
         [](ThriftServiceClient& c) -> std::string {
             // The last argument names the transfer group; the task rows below ask for the same
             // "g1".
             return text(int64_t(c.upload("C:\\install\\Config.ini", 0, kAlice, 1, "g1")));
         },
         "-1000"},
        {"getTask",
         [](ThriftServiceClient& c) -> std::string {
             TransTask_RootNode r;
             c.getTask(r, "g1");
             return text(r);
         },
         "group \"\""},
        {"pauseTask", [](ThriftServiceClient& c) -> std::string { return text(int64_t(c.pauseTask("g1"))); },
         "-1000"},
        {"delTask", [](ThriftServiceClient& c) -> std::string { return text(int64_t(c.delTask("g1"))); },
         "-1000"},
        {"resumeTask",
         [](ThriftServiceClient& c) -> std::string { return text(int64_t(c.resumeTask("g1"))); }, "-1000"},
        {"isTaskExist",
         [](ThriftServiceClient& c) -> std::string { return text(int64_t(c.isTaskExist("g1"))); }, "-1000"},
        {"createShareLink",
         [](ThriftServiceClient& c) -> std::string {
             std::string r = "x";
             c.createShareLink(r, 1);
             return inQuotes(r);
         },
         "\"\""},
        {"addNotify", [](ThriftServiceClient& c) -> std::string { return text(int64_t(c.addNotify(7))); },
         "-1000"},
        {"removeNotify",
         [](ThriftServiceClient& c) -> std::string { return text(int64_t(c.removeNotify(7))); }, "-1000"},
        {"listTeamspace",
         [](ThriftServiceClient& c) -> std::string {
             std::vector<TeamSpace_Node> r;
             c.listTeamspace(r);
             return text(r);
         },
         "[]"},
        {"listTeamspaceMembers",
         [](ThriftServiceClient& c) -> std::string {
             std::vector<TeamSpaceMember_Node> r;
             c.listTeamspaceMembers(r, kTeamspace);
             return text(r);
         },
         "[]"},
        {"sendMessage",
         [](ThriftServiceClient& c) -> std::string {
             // The same message is accepted with 0 in the signed-in test further down, so the
             // refusal here comes from the host's state and not from the arguments.
             return text(int64_t(c.sendMessage(2071, "1", "", "", "", "")));
         },
         "-1000"},
        {"getFilePermissions",
         [](ThriftServiceClient& c) -> std::string {
             return text(int64_t(c.getFilePermissions(kAlice, 1, 0)));
         },
         "0"},
        {"getNewName",
         [](ThriftServiceClient& c) -> std::string {
             std::string r = "x";
             c.getNewName(r, kAlice, 1, 0, "New folder");
             return inQuotes(r);
         },
         "\"\""},
        {"createFolder",
         [](ThriftServiceClient& c) -> std::string {
             File_Node r;
             c.createFolder(r, kAlice, 1, 0, "Docs");
             return text(r.id);
         },
         "-1"},
        {"createFolderNoSync",
         [](ThriftServiceClient& c) -> std::string {
             File_Node r;
             c.createFolderNoSync(r, kAlice, 1, 0, "Docs", 0);
             return text(r.id);
         },
         "-1"},
        {"renameFolder",
         [](ThriftServiceClient& c) -> std::string {
             return text(int64_t(c.renameFolder(kAlice, 1, 1, "Other")));
         },
         "-1000"},
        {"uploadOutlook",
         [](ThriftServiceClient& c) -> std::string {
             return text(int64_t(c.uploadOutlook("C:\\install\\Config.ini", 0, "g2")));
         },
         "-1000"},
        {"uploadOffice",
         [](ThriftServiceClient& c) -> std::string {
             return text(int64_t(c.uploadOffice("C:\\install\\Config.ini", 0, "g3")));
         },
         "-1000"},
        {"needAddFullBackup",
         [](ThriftServiceClient& c) -> std::string { return text(c.needAddFullBackup("C:\\install")); },
         "false"},
        {"addFullBackup",
         [](ThriftServiceClient& c) -> std::string { return text(int64_t(c.addFullBackup("C:\\install"))); },
         "-1"},
        {"isAdministratorUser",
         [](ThriftServiceClient& c) -> std::string { return text(c.isAdministratorUser()); }, "false"},
    };
    // Nothing in this table changes state that a later row needs, so its rows may be reordered.
    runRows(rows);
}

// Signed in as alice: the folder and file operations on nodes the calls themselves make, in the
// order a plug-in's folder chooser uses them.
TEST_F(ThriftServiceConformanceTest, SignedInFolderAndFileOperationsAnswerTheServersState) {
    ASSERT_TRUE(startHost());
    File_Node docs, sub, leaf, computer;
    // The arguments are owner, owner type, parent folder and name; type 1 is a user's own space,
    // type 2 a team space, and parent 0 is the root. listRemoteDir takes the parent first instead,
    // and since all of these are integers a mix-up still compiles.
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) { c.createFolder(docs, kAlice, 1, 0, "Docs"); }));
    // Stops the test here, because the next folder needs this id as its parent. The three calls
    // build the chain Docs, Über, Leaf.
    ASSERT_GT(docs.id, 0);
    ASSERT_TRUE(
        callPlugin([&](ThriftServiceClient& c) { c.createFolder(sub, kAlice, 1, docs.id, u8"Über"); }));
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) { c.createFolder(leaf, kAlice, 1, sub.id, "Leaf"); }));
    ASSERT_GT(leaf.id, 0);
    // Must come before the call below, so that the request count covers that call and not the
    // three folders made so far.
    cloud().clearJournal();
    // The last argument is the extra type, which comes back in the answer: 1 marks a computer
    // folder, while a row below shows that 2, a disk folder, is refused.
    ASSERT_TRUE(
        callPlugin([&](ThriftServiceClient& c) { c.createFolderNoSync(computer, kAlice, 1, 0, "PC01", 1); }));
    ASSERT_GT(computer.id, 0);
    EXPECT_EQ(1, computer.extraType);
    // The path holds the owner's id and then the folder's; exactly one such request is expected,
    // so a repeated one fails as well.
    EXPECT_EQ(1, cloud().countRequests("/folders/1001/" + std::to_string(computer.id)))
        << "a top-level folder made without sync has its sync status switched off";

    // Short names for the ids of Docs, Über and Leaf, which the rows capture by reference.
    const int64_t d = docs.id, s = sub.id, l = leaf.id;
    const std::vector<Row> rows = {
        {"createFolder answers the new folder",
         [&](ThriftServiceClient&) -> std::string { return text(docs); },
         "{" + text(d) + " \"Docs\" type 0 extra 0}"},
        {"a name outside ASCII travels as UTF-8",
         [&](ThriftServiceClient&) -> std::string { return sub.name; }, u8"Über"},
        {"createFolder with an empty name",
         [](ThriftServiceClient& c) -> std::string {
             File_Node r;
             c.createFolder(r, kAlice, 1, 0, "");
             return text(r.id);
         },
         "-1"},
        {"createFolder for an owner who is neither a team space nor a sharer",
         [](ThriftServiceClient& c) -> std::string {
             File_Node r;
             c.createFolder(r, kBob, 1, 0, "X");
             return text(r.id);
         },
         "-1"},
        {"createFolderNoSync of a disk folder makes nothing",
         [](ThriftServiceClient& c) -> std::string {
             File_Node r;
             c.createFolderNoSync(r, kAlice, 1, 0, "Disk", 2);
             return text(r.id);
         },
         "-1"},
        {"listRemoteDir of the root: folders by name",
         [](ThriftServiceClient& c) -> std::string {
             // Also shows that the refused calls above left nothing in the root: neither "Disk"
             // nor a nameless folder appears beside the two that were made.
             std::vector<File_Node> r;
             c.listRemoteDir(r, 0, kAlice, 1);
             return text(r);
         },
         "[\"Docs\" \"PC01\"]"},
        {"listRemoteDir tells the computer folder",
         [&](ThriftServiceClient& c) -> std::string {
             std::vector<File_Node> r;
             c.listRemoteDir(r, 0, kAlice, 1);
             // PC01 sorts after Docs, hence index 1. With another count the row answers the names
             // instead, which avoids reading past the end and shows in the failure what was
             // listed.
             return r.size() == 2 ? text(int64_t(r[1].extraType)) : text(r);
         },
         "1"},
        {"listRemoteDir of a team space the session has no context of yet",
         [](ThriftServiceClient& c) -> std::string {
             // Depends on its place in the table: no earlier call of this test has named the team
             // space.
             std::vector<File_Node> r;
             c.listRemoteDir(r, 0, kTeamspace, 2);
             return text(r);
         },
         "[]"},
        {"listRemoteDir of an unknown folder",
         [](ThriftServiceClient& c) -> std::string {
             // 987654 stands for a node that does not exist, here and in the other rows about
             // unknown nodes.
             std::vector<File_Node> r;
             c.listRemoteDir(r, 987654, kAlice, 1);
             return text(r);
         },
         "[]"},
        {"listRemoteDir for another user id of type 1",
         [](ThriftServiceClient& c) -> std::string {
             std::vector<File_Node> r;
             c.listRemoteDir(r, 0, kBob, 1);
             return text(r);
         },
         "[]"},
        {"GetPathName: the ancestors each with a slash, then the node",
         [&](ThriftServiceClient& c) -> std::string {
             // The root adds nothing, so the path has no leading slash. This row must stay ahead
             // of the rename, after which the last part is Leaf2.
             std::string r;
             c.GetPathName(r, l);
             return r;
         },
         u8"Docs/Über/Leaf"},
        {"GetPathName of an unknown node",
         [](ThriftServiceClient& c) -> std::string {
             std::string r = "x";
             c.GetPathName(r, 987654);
             return inQuotes(r);
         },
         "\"\""},
        {"checkFileExist of a folder",
         [&](ThriftServiceClient& c) -> std::string { return text(c.checkFileExist(s)); }, "true"},
        {"checkFileExist of an unknown node",
         [](ThriftServiceClient& c) -> std::string { return text(c.checkFileExist(987654)); }, "false"},
        {"getFilePermissions of the owner's folder is not empty",
         [&](ThriftServiceClient& c) -> std::string { return text(c.getFilePermissions(kAlice, 1, d) != 0); },
         "true"},
        {"getFilePermissions of an unknown node",
         [](ThriftServiceClient& c) -> std::string {
             return text(int64_t(c.getFilePermissions(kAlice, 1, 987654)));
         },
         "0"},
        {"getNewName of a taken name",
         [&](ThriftServiceClient& c) -> std::string {
             std::string r;
             c.getNewName(r, kAlice, 1, 0, "Docs");
             // Accepts whatever the server appends: the answer must differ from "Docs" and begin
             // with it, which rfind with position 0 tests.
             return text(r != "Docs" && r.rfind("Docs", 0) == 0);
         },
         "true"},
        {"getNewName of a free name",
         [](ThriftServiceClient& c) -> std::string {
             std::string r;
             c.getNewName(r, kAlice, 1, 0, "Fresh");
             return r;
         },
         "Fresh"},
        {"renameFolder",
         [&](ThriftServiceClient& c) -> std::string {
             return text(int64_t(c.renameFolder(kAlice, 1, l, "Leaf2")));
         },
         "0"},
        {"GetPathName after the rename",
         [&](ThriftServiceClient& c) -> std::string {
             std::string r;
             c.GetPathName(r, l);
             return r;
         },
         u8"Docs/Über/Leaf2"},
        {"renameFolder of an unknown folder answers the facade's code",
         [](ThriftServiceClient& c) -> std::string {
             // Tests just the sign, since this code is passed on from below; an empty name and an
             // unknown owner, in the rows that follow, must give exactly -1000.
             return text(c.renameFolder(kAlice, 1, 987654, "X") < 0);
         },
         "true"},
        {"renameFolder with an empty name",
         [&](ThriftServiceClient& c) -> std::string {
             return text(int64_t(c.renameFolder(kAlice, 1, l, "")));
         },
         "-1000"},
        {"renameFolder for an unknown owner",
         [&](ThriftServiceClient& c) -> std::string {
             // The folder exists and the name is usable, so the owner alone is the ground for the
             // refusal.
             return text(int64_t(c.renameFolder(kBob, 1, l, "Y")));
         },
         "-1000"},
        {"createShareLink makes a link",
         [&](ThriftServiceClient& c) -> std::string {
             std::string r;
             c.createShareLink(r, d);
             return text(r.find("/p/") != std::string::npos);
         },
         "true"},
        {"createShareLink answers the same link again",
         [&](ThriftServiceClient& c) -> std::string {
             std::string first, second;
             c.createShareLink(first, d);
             c.createShareLink(second, d);
             // Two failed calls would both give empty strings and compare equal, hence the test
             // that the first is not empty.
             return text(!first.empty() && first == second);
         },
         "true"},
        {"createShareLink of an unknown node",
         [](ThriftServiceClient& c) -> std::string {
             std::string r = "x";
             c.createShareLink(r, 987654);
             return inQuotes(r);
         },
         "\"\""},
        {"listTeamspace",
         [](ThriftServiceClient& c) -> std::string {
             std::vector<TeamSpace_Node> r;
             c.listTeamspace(r);
             return text(r);
         },
         "[5001]"},
        {"listTeamspaceMembers: every role",
         [](ThriftServiceClient& c) -> std::string {
             std::vector<TeamSpaceMember_Node> r;
             c.listTeamspaceMembers(r, kTeamspace);
             std::string roles;
             // Keeps the two members whose roles are known and adds an empty string for others.
             // Each entry ends in a space, so the expected text does too, and the order matters.
             // The role "auther" is spelled that way in the answer and must be matched as it is.
             for (const auto& m : r)
                 roles += m.id == kBob || m.id == 1003 ? text(m.id) + ":" + m.role + " " : "";
             return roles;
         },
         "1002:auther 1003:viewer "},
        {"listTeamspaceMembers of an unknown team space",
         [](ThriftServiceClient& c) -> std::string {
             std::vector<TeamSpaceMember_Node> r;
             c.listTeamspaceMembers(r, 987654);
             return text(r);
         },
         "[]"},
    };
    // Order matters in this table, because its calls create, rename and share the same folders.
    runRows(rows);
}

// The counterpart of the listTeamspace row above, where alice gets [5001]: with carol signed in,
// the call succeeds and the list is empty.
TEST_F(ThriftServiceConformanceTest, ViewerOfEveryTeamSpaceIsOfferedNone) {
    ASSERT_TRUE(startHost("signed-in", "carol"));
    std::vector<TeamSpace_Node> spaces;
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) { c.listTeamspace(spaces); }));
    EXPECT_EQ("[]", text(spaces));
}

// The steps build on one another: the status of 4 can be seen only before the first mode switch,
// and the notifications are sent after the last switch, to mode 0.
TEST_F(ThriftServiceConformanceTest, StatusSessionAndNotifications) {
    ASSERT_TRUE(startHost());
    // Neither start value is one that the checks below accept, so a call that set nothing would be
    // noticed.
    int32_t status = -1;
    int64_t user = 0;
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) {
        status = c.getServiceStatus();
        user = c.getCurrentUserId();
    }));
    EXPECT_EQ(4, status) << "before the work-mode manager's first change";
    EXPECT_EQ(kAlice, user);
    bool admin = false;
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) { admin = c.isAdministratorUser(); }));
    // Compares with the uid of the test process, which holds as long as the host runs under the
    // same account.
    EXPECT_EQ(geteuid() == 0, admin) << "the account that runs the host is an administrator when it is root";

    // Work modes as the host switches them.
    // Pause (3) is refused by the transfer manager, which takes only online and offline.
    for (int mode : {0, 1, 0}) {
        // The reply repeats the number, as in "mode 1 1", and is awaited before the status is
        // asked, so the switch has been answered by then. The sequence 0, 1, 0 covers both
        // directions.
        ASSERT_EQ("mode " + std::to_string(mode) + " " + std::to_string(mode),
                  hostCommand("mode " + std::to_string(mode)));
        ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) { status = c.getServiceStatus(); }));
        EXPECT_EQ(mode, status);
    }

    NotificationWindow first, second;
    // A window records a notification as nine fields joined by bars: the type, the five texts of
    // sendMessage, and three that stay empty here. Type 2071 with "1" and four empty texts
    // therefore ends in seven bars.
    const std::string upload = "2071|1|||||||";
    int32_t result = -1;
    // The window has to be registered before the message is sent, or it would not be among the
    // receivers.
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) { result = c.addNotify(first.handle()); }));
    EXPECT_EQ(0, result);
    ASSERT_TRUE(
        callPlugin([&](ThriftServiceClient& c) { result = c.sendMessage(2071, "1", "", "", "", ""); }));
    EXPECT_EQ(0, result);
    // A result of 0 does not mean the window has the message yet, since another thread delivers
    // it; hence the wait.
    ASSERT_TRUE(waitFor([&] { return first.has(upload); })) << "the registered window gets the notification";
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) {
        result = c.sendMessage(1001, u8"C:\\Daten\\Ä", "\xff\xfe", "", "", "x");
    }));
    // The bytes ff fe never occur in valid UTF-8, so the second text becomes an empty field. The
    // positions do not shift: "x", the fifth text, is still the sixth field after the type is
    // counted.
    EXPECT_TRUE(waitFor([&] { return first.has(u8"1001|C:\\Daten\\Ä||||x|||"); }))
        << "a text that is not UTF-8 arrives empty, the others as sent";

    // After removeNotify the first window is left out: the notify thread sends each notification
    // to the windows one after another, so once the second has it the first would have too.
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) {
        // All three calls share one connection and run in this order, so both registrations are
        // settled before the message is sent.
        EXPECT_EQ(0, c.removeNotify(first.handle()));
        EXPECT_EQ(0, c.addNotify(second.handle()));
        EXPECT_EQ(0, c.sendMessage(1002, "gone", "", "", "", ""));
    }));
    ASSERT_TRUE(waitFor([&] { return second.has("1002|gone|||||||"); }));
    // Means something only after the wait above; checked earlier, it would also pass because
    // nothing had been delivered yet.
    EXPECT_FALSE(first.has("1002|gone|||||||"));
}
}  // namespace
}  // namespace relayhubtest
