// The mail add-in's uploads (type 16) through the transfer manager and the real transmitters: the
// row the add-in wrote for the group gets the share link of the uploaded file, a link that opens
// that file; an upload that fails, or an upload of another type, leaves the row's link empty.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>

#include "common/transfer/tests/cloud/CloudQueueSupport.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/text/Text.h"

using namespace cloudqueue;

namespace {

class OutlookTransmitNotifyTest : public CloudQueueTest {
protected:
    std::string database() { return sub("local/Zivra/UserData/1001/1001/outlook.db"); }

    // A statement on the add-in's database; the first column of the first row.
    std::string sql(const std::string& statement) {
        sqlite3* db = nullptr;
        std::string out;
        EXPECT_EQ(SQLITE_OK, sqlite3_open(database().c_str(), &db));
        // The manager writes the same file from its own connection.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* q = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, statement.c_str(), -1, &q, nullptr)) << sqlite3_errmsg(db);
        if (sqlite3_step(q) == SQLITE_ROW && sqlite3_column_text(q, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        sqlite3_finalize(q);
        sqlite3_close(db);
        return out;
    }
    // The row the add-in writes when it queues an attachment.
    void addMailRow(const std::string& groupId, const std::string& localPath) {
        sql("INSERT INTO tb_outlook(emailId, groupId, localpath) VALUES('mail-7', '" + groupId + "', '" + localPath +
            "')");
    }
    std::string linkOf(const std::string& groupId) {
        return sql("SELECT shareLink FROM tb_outlook WHERE groupId='" + groupId + "'");
    }
    int64_t serverId(const std::string& name) {
        for (const auto& v : serverListing(0)) {
            if (v["name"].asString() == name) return v["id"].asInt64();
        }
        return -1;
    }
};

TEST_F(OutlookTransmitNotifyTest, AFinishedMailUploadWritesTheLinkOfTheUploadedFile) {
    ASSERT_TRUE(std::filesystem::exists(database())) << "the manager makes the add-in's table when it starts";
    ASSERT_TRUE(writePattern(sub("mail/report.bin"), 700 * 1024, 3));
    addMailRow("mail-report", "C:\\mail\\report.bin");
    ASSERT_EQ(0, manager()->upload(L"mail-report", local(L"C:\\mail\\report.bin", 1), remoteFolder(0),
                                   TTT_OUTLOOK_UPLOAD));
    ASSERT_TRUE(runUntilEmpty(std::chrono::seconds(60)));
    const int64_t id = serverId("report.bin");
    ASSERT_GT(id, 0);
    // The group leaves the queue when the first listener has heard the end; the link follows.
    std::string link;
    ASSERT_TRUE(waitFor([&] { return !(link = linkOf("mail-report")).empty(); }, std::chrono::seconds(20)))
        << "the row got no link";
    EXPECT_EQ(0u, link.rfind(cloud().baseUrl() + "/p/", 0)) << link;
    const auto opened = cloud().request("GET", link);
    ASSERT_EQ(200, opened.status) << opened.body;
    EXPECT_EQ(id, opened.json()["nodeId"].asInt64()) << "the link opens the uploaded file";
    EXPECT_EQ("mail-7", sql("SELECT emailId FROM tb_outlook WHERE groupId='mail-report'"));
}

// Uploads whose row must keep its empty link.
TEST_F(OutlookTransmitNotifyTest, UploadsThatDoNotEndAsMailUploadsLeaveTheLinkEmpty) {
    struct Case {
        const char* what;
        int type;
        std::function<void()> arrange;
        bool stored;  // whether the file ends on the server
    };
    const std::vector<Case> cases = {
        {"a plain upload of the same group id", TTT_UPLOAD, [] {}, true},
        {"a mail upload the server refuses",
         TTT_OUTLOOK_UPLOAD,
         [&] { scriptReply("PUT", "/ufm/api/v2/files/*", 403, "{\"code\":\"Forbidden\"}", 1000); },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string group = "mail-case" + std::to_string(n);
        const std::string name = "case" + std::to_string(n++) + ".bin";
        ASSERT_TRUE(writePattern(sub("mail/" + name), 300 * 1024, static_cast<unsigned>(n)));
        addMailRow(group, "C:\\mail\\" + name);
        c.arrange();
        ASSERT_EQ(0, manager()->upload(zplat::utf8ToWide(group), local(zplat::utf8ToWide("C:\\mail\\" + name), 1),
                                       remoteFolder(0), c.type));
        ASSERT_EQ(0, manager()->changeWorkMode(0));
        // The group ends (uploaded) or stays failed.
        std::shared_ptr<st_AsyncTransRootNode> row;
        ASSERT_TRUE(waitFor(
            [&] {
                row.reset();
                return manager()->getTask(zplat::utf8ToWide(group), row) != 0 || (row && row->status == TTS_FAILED);
            },
            std::chrono::seconds(60)));
        cloud().clearScripts();
        EXPECT_EQ(c.stored, serverId(name) > 0);
        EXPECT_EQ("", linkOf(group));
        if (row) manager()->deleteTask(zplat::utf8ToWide(group));
        ASSERT_EQ(0, manager()->changeWorkMode(1));
    }
}

}  // namespace
