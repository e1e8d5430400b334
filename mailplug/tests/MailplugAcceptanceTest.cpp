// Acceptance runs of the mail add-in in the mail host against the client's IPC server in its test
// host, signed in to the test cloud, whose transfer engine writes the links: 20 files of up to
// 50 MiB (reduced in the default run) uploaded byte-identical and linked in one paragraph, 10 more
// turning it into one of 30 while the user's own text and a pasted link stay, the mail sent with
// its links and without attachments; and links the server shapes to carry markup reaching the
// outbox only as text.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mailplug/tests/support/MailHostTest.h"
#include "relayhub/tests/RelayhubCloudSupport.h"
#include "relayhub/tests/RelayhubTestSupport.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/StressSize.h"
#include "mailplug/MailplugThriftClient.h"

namespace {

using plughosts::AnswerLine;
using plughosts::parseAnswer;

class MailplugAcceptanceTest : public mailplugtest::MailHostTest {
protected:
    MailplugAcceptanceTest() {
        heldClock = false;
        waitMs = testkit::stressSize(900000, 180000);
    }
    void SetUp() override {
        mailplugtest::MailHostTest::SetUp();
        if (HasFatalFailure()) return;
        relayhubtest::SharedCloud& shared = relayhubtest::SharedCloud::get();
        ASSERT_TRUE(shared.started) << "the test cloud did not start";
        ASSERT_TRUE(cloud().reset());
        cloud().clearScripts();
        std::filesystem::copy_file(cloud().caPath(), installPath("ca.pem"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(RELAYHUB_QUILLET, installPath("Quillet.dll"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(installPath("Quillet.dll"), std::filesystem::perms(0755));
        ASSERT_TRUE(testkit::writeFile(installPath("Config.ini"), "[NETWORK]\r\nStorageServerURL=" +
                                                                      cloud().storageServerUrl() + "\r\nCAPath=" +
                                                                      installPath("ca.pem") + "\r\n"));
        // The client's host works in C:\install; there it finds the fixture's install folder.
        std::error_code linked;
        std::filesystem::create_directory_symlink(installPath(""), drivePath("install"), linked);
        ASSERT_FALSE(linked) << linked.message();
        relayhub_ = std::make_unique<testkit::ChildProcess>(RELAYHUB_TEST_HOST, std::vector<std::string>{"signed-in", "alice"});
        std::string line;
        // Lines of the client's own logging may come first.
        ASSERT_TRUE(relayhub_->started());
        while (relayhub_->readLine(line, 60000) && line.rfind("started ", 0) != 0 && line.rfind("failed ", 0) != 0) {
        }
        ASSERT_EQ(line, "started 0");
        // Online, with the personal space on, as a user who works with the mail add-in.
        ASSERT_TRUE(relayhub_->writeLine("mode 0") && relayhub_->readLine(line, 60000));
        ASSERT_EQ(line, "mode 0 0");
        ASSERT_TRUE(relayhub_->writeLine("personal 1") && relayhub_->readLine(line, 60000));
        ASSERT_EQ(line, "personal 1");
        // The host names its working folder as the install folder; the plug-in's skins and texts
        // are in the fixture's.
        plugintest::writeSetting(L"AppPath", L"C:\\zivra\\");
        ASSERT_TRUE(waitFor([] { return MailplugThriftClient::create()->getCurrentUserId() == relayhubtest::kAlice; },
                            60000));
    }
    void TearDown() override {
        mailplugtest::MailHostTest::TearDown();
        if (relayhub_) {
            std::string line;
            if (relayhub_->writeLine("quit")) {
                while (relayhub_->readLine(line, 30000) && line != "bye") {
                }
            }
            if (relayhub_->wait(30000) == -2) relayhub_->kill9();
        }
    }
    testcloud::TestCloud& cloud() { return relayhubtest::SharedCloud::get().cloud; }
    // The rows of a query on the mail-link table, read by a process of its own (never through a
    // second copy of the database library in this process, where the add-in works).
    std::vector<std::string> tableRows(const std::string& query) {
        testkit::ChildProcess probe(MAILPLUG_TABLE_PROBE, {wstringToUtf8(database()), query});
        std::vector<std::string> rows;
        std::string line;
        while (probe.readLine(line, 60000) && line != "end" && line.rfind("failed ", 0) != 0) rows.push_back(line);
        probe.wait();
        return rows;
    }
    size_t uploadsSeen() override { return tableRows("SELECT groupId FROM tb_outlook").size(); }
    bool listed(size_t) override { return true; }
    // The mail-link rows, for a failure's message.
    std::string linkTable() {
        std::string all;
        for (const std::string& row :
             tableRows("SELECT localpath, CASE WHEN shareLink='' THEN 'pending' ELSE 'linked' END FROM tb_outlook"))
            all += row + "\n";
        return all;
    }
    // The mail's body as the user edits it.
    Outlook::_MailItem* item(int mail) {
        Outlook::_Inspector* inspector = host->openInspectors().at(static_cast<size_t>(mail - 1));
        IDispatch* current = nullptr;
        inspector->get_CurrentItem(&current);
        Outlook::_MailItem* result = nullptr;
        current->QueryInterface(Outlook::IID__MailItem, reinterpret_cast<void**>(&result));
        current->Release();
        return result;
    }
    void editBody(int mail, const std::function<void(std::wstring&)>& edit) {
        Outlook::_MailItem* mailItem = item(mail);
        zplat::Bstr body;
        mailItem->get_HTMLBody(body.out());
        std::wstring text = body.str();
        edit(text);
        mailItem->put_HTMLBody(zplat::Bstr(text).get());
        mailItem->Release();
    }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }
    // Files of sizes from 1 KB up to the largest, growing geometrically, named with ', & and
    // characters beyond ASCII; their contents by name.
    std::map<std::string, std::string> makeFiles(int first, int count, size_t largest) {
        std::map<std::string, std::string> files;
        double size = 1024;
        const double step = count > 1 ? std::pow(double(largest) / 1024.0, 1.0 / (count - 1)) : 1;
        const char* names[] = {"O'Brien", "R&D", "Übersicht", "报告", "plain"};
        for (int i = 0; i < count; ++i, size *= step) {
            const int n = first + i;
            const std::string name = std::string(names[n % 5]) + " " + std::to_string(n) + ".bin";
            files[name] = relayhubtest::patternContent(static_cast<size_t>(n), static_cast<size_t>(size));
            EXPECT_TRUE(onC("upload/" + name, files[name]));
        }
        return files;
    }
    static std::vector<std::wstring> pathsOf(const std::map<std::string, std::string>& files) {
        std::vector<std::wstring> paths;
        for (const auto& file : files) paths.push_back(L"C:\\upload\\" + utf8ToWString(file.first));
        return paths;
    }

private:
    std::unique_ptr<testkit::ChildProcess> relayhub_;
};

TEST_F(MailplugAcceptanceTest, TwentyFilesThenTenMoreLinkedInOneParagraphAndSent) {
    const size_t largest = testkit::stressSize<size_t>(50u << 20, 2u << 20);
    std::map<std::string, std::string> files = makeFiles(0, 20, largest);
    ASSERT_TRUE(start().ok);
    ASSERT_TRUE(compose().ok);
    ASSERT_TRUE(choose(1, pathsOf(files)));
    ASSERT_TRUE(waitFor([&] { return count(describe(1)["body"], "</a> <br>") == 20 && rows() == 0; }, waitMs))
        << describe(1)["body"] << "\n" << linkTable();
    std::string body = describe(1)["body"];
    EXPECT_EQ(count(body, "<p id="), 1u);
    EXPECT_NE(body.find("<div class=WordSection1><p id="), std::string::npos) << "right after the division";
    EXPECT_NE(body.find("O&#39;Brien 0.bin: <a href='https://"), std::string::npos) << body;
    EXPECT_NE(body.find("R&amp;D 1.bin: <a href='https://"), std::string::npos);

    // The user types above the paragraph and pastes a link of their own below it.
    const std::wstring typed = L"<p>Dear Bob, the figures: (typed)</p>";
    const std::wstring pasted = L"<p><a href='https://elsewhere.example/p/PASTED'>pasted by hand</a></p>";
    editBody(1, [&](std::wstring& text) {
        text.insert(text.find(L"<p id="), typed);
        const size_t end = text.find(L"</p>", text.find(L"<p id=")) + 4;
        text.insert(end, pasted);
    });
    std::map<std::string, std::string> more = makeFiles(20, 10, largest / 4);
    ASSERT_TRUE(choose(1, pathsOf(more)));
    ASSERT_TRUE(waitFor([&] { return count(describe(1)["body"], "</a> <br>") == 30 && rows() == 0; }, waitMs))
        << describe(1)["body"] << "\n" << linkTable();
    body = describe(1)["body"];
    EXPECT_EQ(count(body, "<p id="), 1u);
    EXPECT_NE(body.find(wstringToUtf8(typed) + "<p id="), std::string::npos) << body;
    EXPECT_NE(body.find(wstringToUtf8(pasted)), std::string::npos) << body;

    // Byte-identical in the upload folder of the user's own space.
    files.insert(more.begin(), more.end());
    const std::string token = cloud().signIn("alice", "alice-pass");
    const auto top = relayhubtest::cloudChildren(cloud(), token, relayhubtest::kAlice, 0);
    ASSERT_EQ(top.count("Outlook Attachements"), 1u);
    std::string reason;
    EXPECT_TRUE(relayhubtest::sameFilesOnCloud(cloud(), token, relayhubtest::kAlice,
                                               top.at("Outlook Attachements")["id"].asInt64(), files, reason))
        << reason;

    const AnswerLine sent = parseAnswer(host->send(1).line());
    ASSERT_EQ(sent["sent"], "1");
    EXPECT_TRUE(messageBoxTexts().empty());
    const std::string outbox = testkit::readFile(drivePath("mail/Outbox/1.eml"));
    EXPECT_EQ(count(outbox, "</a> <br>"), 30u);
    EXPECT_EQ(outbox.find("X-Attachment"), std::string::npos);
    EXPECT_EQ(uploadsSeen(), 0u) << "a sent mail's rows go\n" << linkTable();
}

TEST_F(MailplugAcceptanceTest, LinksShapedToCarryMarkupReachTheOutboxAsText) {
    Json::Value scripts(Json::arrayValue);
    for (const char* code : {"x'><script>alert(1)</script>", "javascript:alert(2)"}) {
        Json::Value script;
        script["method"] = "POST";
        script["path"] = "/ufm/api/v2/links/*";
        script["count"] = 1;
        script["status"] = 201;
        Json::Value link;
        link["id"] = code;
        link["accessCodeMode"] = "static";
        link["role"] = "viewer";
        script["body"] = Json::writeString(Json::StreamWriterBuilder(), link);
        scripts.append(script);
    }
    Json::Value all;
    all["scripts"] = scripts;
    ASSERT_TRUE(cloud().script(all));
    std::map<std::string, std::string> files = makeFiles(0, 2, 4096);
    ASSERT_TRUE(start().ok);
    ASSERT_TRUE(compose().ok);
    ASSERT_TRUE(choose(1, pathsOf(files)));
    ASSERT_TRUE(waitFor([&] { return rows() == 0 && uploadsSeen() == 2 &&
                                     count(describe(1)["body"], "</a> <br>") == 2; },
                        waitMs));
    ASSERT_EQ(parseAnswer(host->send(1).line())["sent"], "1");
    const std::string outbox = testkit::readFile(drivePath("mail/Outbox/1.eml"));
    EXPECT_EQ(outbox.find("<script"), std::string::npos) << outbox;
    EXPECT_EQ(outbox.find("href='javascript"), std::string::npos) << outbox;
    EXPECT_NE(outbox.find("x&#39;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << outbox;
}

}  // namespace
