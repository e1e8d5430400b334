// The three uploads of the plug-ins at their real sizes (reduced in the default run): a folder
// of many files into a team space through the menu extension's upload, mail attachments through
// uploadOutlook and one large document through uploadOffice, all queued at once, followed to
// their end through getTask and isTaskExist and compared byte for byte on the test cloud.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "relayhub/tests/RelayhubCloudSupport.h"
#include "relayhub/tests/RelayhubTestSupport.h"
#include "tools/testkit/StressSize.h"

namespace relayhubtest {
namespace {

using VessaThriftService::File_Node;
using VessaThriftService::ThriftServiceClient;

class ThriftServiceUploadStressTest : public RelayhubTest {};

TEST_F(ThriftServiceUploadStressTest, FolderAttachmentsAndDocumentEndByteIdenticalOnTheCloud) {
    const size_t folderFiles = testkit::stressSize<size_t>(200, 20);
    const size_t attachments = testkit::stressSize<size_t>(20, 4);
    const size_t documentBytes = testkit::stressSize<size_t>(50u << 20, 2u << 20);

    std::map<std::string, std::string> folder, mail;
    std::filesystem::create_directories(sub("data/Project"));
    std::filesystem::create_directories(sub("data/mail"));
    for (size_t i = 0; i < folderFiles; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".dat";
        folder[name] = patternContent(i, 1000 + (i * 7919) % 60000);
        ASSERT_TRUE(testkit::writeFile(sub("data/Project/" + name), folder[name]));
    }
    for (size_t i = 0; i < attachments; ++i) {
        const std::string name = "attachment-" + std::to_string(i) + ".pdf";
        mail[name] = patternContent(10000 + i, 20000 + i * 1000);
        ASSERT_TRUE(testkit::writeFile(sub("data/mail/" + name), mail[name]));
    }
    const std::string document = patternContent(99999, documentBytes);
    ASSERT_TRUE(testkit::writeFile(sub("data/Report.docx"), document));

    // The host is not online yet while the groups are queued: each waits where it was put, so its
    // kind is read before any of them can end (a small one can end before a first look otherwise).
    ASSERT_TRUE(startHost());
    File_Node mailFolder, officeFolder;
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) {
        c.createFolderNoSync(mailFolder, kAlice, 1, 0, "Mail attachments", 0);
        c.createFolderNoSync(officeFolder, kAlice, 1, 0, "Office", 0);
    }));
    ASSERT_GT(mailFolder.id, 0);
    ASSERT_GT(officeFolder.id, 0);

    std::vector<GroupFollow> groups;
    int32_t result = -1;
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) {
        result = c.upload("C:\\data\\Project", 0, kTeamspace, 2, "folder-group");
    }));
    ASSERT_EQ(0, result);
    groups.push_back({"folder-group"});
    for (size_t i = 0; i < attachments; ++i) {
        const std::string group = "mail-group-" + std::to_string(i);
        ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) {
            result = c.uploadOutlook("C:\\data\\mail\\attachment-" + std::to_string(i) + ".pdf",
                                     mailFolder.id, group);
        }));
        ASSERT_EQ(0, result) << group;
        groups.push_back({group});
    }
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) {
        result = c.uploadOffice("C:\\data\\Report.docx", officeFolder.id, "office-group");
    }));
    ASSERT_EQ(0, result);
    groups.push_back({"office-group"});
    for (GroupFollow& follow : groups) {
        VessaThriftService::TransTask_RootNode node;
        ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) { c.getTask(node, follow.group); }));
        ASSERT_EQ(follow.group, node.group) << "the group waits until the host is online";
        follow.fileType = node.fileType;
        follow.type = node.type;
    }

    ASSERT_EQ("mode 0 0", hostCommand("mode 0"));
    ASSERT_TRUE(followUntilDone(groups, testkit::stressSize(900000, 240000)))
        << "every group leaves the queue";
    for (const GroupFollow& follow : groups) EXPECT_EQ(0, follow.lastErrorCode) << follow.group;
    EXPECT_EQ(0, groups.front().fileType) << "the folder was queued as a folder";
    EXPECT_EQ(16, groups[1].type);
    EXPECT_EQ(32, groups.back().type);

    const std::string token = this->token();
    std::string reason;
    const auto space = cloudChildren(cloud(), token, kTeamspace, 0);
    ASSERT_EQ(1u, space.count("Project")) << "the folder is in the team space";
    const int64_t project = space.at("Project")["id"].asInt64();
    EXPECT_EQ(folderFiles, cloudChildren(cloud(), token, kTeamspace, project).size());
    EXPECT_TRUE(sameFilesOnCloud(cloud(), token, kTeamspace, project, folder, reason)) << reason;
    EXPECT_TRUE(sameFilesOnCloud(cloud(), token, kAlice, mailFolder.id, mail, reason)) << reason;
    EXPECT_TRUE(
        sameFilesOnCloud(cloud(), token, kAlice, officeFolder.id, {{"Report.docx", document}}, reason))
        << reason;
}

}  // namespace
}  // namespace relayhubtest
