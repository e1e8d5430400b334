// The mail add-in in the mail host, in this process, headless: its registration, the ribbon as
// its callbacks say, a fresh key for a new mail before its form region shows, the upload window in
// the region, files chosen with the button becoming uploads whose links reach the mail, and the
// prompts on Send and Close with what each answer does. The client's IPC server is a stand-in that
// keeps transfer tasks; the test writes the links into the mail-link table as the client's engine
// would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thrift/TOutput.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "filemenu/shared/tests/support/PluginWindowTest.h"
#include "mailplug/tests/support/MailplugTestSupport.h"
#include "platform/com/Com.h"
#include "platform/dui/GdiPlus.h"
#include "platform/dui/List.h"
#include "platform/dui/Menu.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/win/Handle.h"
#include "tools/plughosts/MailHost.h"
#include "tools/plughosts/Registration.h"
#include "tools/testkit/SqliteProbe.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace {

using mailplugtest::EngineService;
using plughosts::AnswerLine;
using plughosts::MailHost;
using plughosts::parseAnswer;

// SetUp creates an event with this name before the add-in is registered, and TearDown closes it
// only after COM is shut down, so the name exists for as long as the host runs.
const wchar_t kSingleInstanceEvent[] = L"A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7";

// Runs the add-in inside the test's own mail host. The tests call start() first, because it
// creates the host that compose(), describe(), choose() and linkAll() use. Mails are addressed by
// number, counted from 1 in the order they are opened, and a closed mail's number is not used
// again: after mail 1 is closed, the next one composed is 2, and a draft opened later is 3.
class MailplugAddinTest : public plugintest::PluginWindowTest {
protected:
    void SetUp() override {
        plugintest::PluginWindowTest::SetUp();
        // Thrift prints its messages to stderr by default; the empty function keeps them out of
        // the test output.
        apache::thrift::GlobalOutput.setOutputFunction([](const char*) {});
        mailplugtest::installShippedSkins([this](const std::string& r) { return installPath(r); });
        // The fixture shares the engine with the service, so tests can read the recorded calls and
        // change its tasks while the add-in talks to it over IPC.
        engine = std::make_shared<EngineService>();
        service = std::make_unique<plugintest::FakeService>(engine);
        ASSERT_NE(service->port(), 0);
        // Publishing comes after the port check, since this is how the add-in finds the service;
        // the ribbon test takes the published port away and publishes it again.
        service->publish();
        install_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_INSTALL_DIR", installPath(""));
        // Copying the DLL into this directory needs write and search permission there, which 0755
        // gives to the owner.
        chmod(installPath("").c_str(), 0755);
        std::error_code error;
        // The error_code overload reports a failed copy without throwing, and overwrite_existing
        // accepts a DLL that is already in place.
        std::filesystem::copy_file(MAILPLUG_DLL, installPath("mailplug.dll"),
                                   std::filesystem::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << error.message();
        for (const char* name : {"a.txt", "b.docx"}) ASSERT_TRUE(onC(std::string("docs/") + name, "content"));
        // With this setting at 0 the ribbon button is disabled and a click only explains, so every
        // test starts with it on.
        plugintest::writeSetting(L"PersonalOnOff", L"1");
        running_ = CreateEventW(nullptr, TRUE, FALSE, kSingleInstanceEvent);
        ASSERT_NE(running_, nullptr);
        CoInitialize(nullptr);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
        // Registration comes after the copy because it works on the installed mailplug.dll, and
        // before any start() because the host loads what is registered.
        ASSERT_EQ(plughosts::runRegistration(L"mailplug.dll", "install", L"user").hr, S_OK);
        holdClock();
    }
    // Undoes SetUp from the add-in outwards: the host lets go of its objects first, the message
    // queue is drained, and only then do GDI+ and COM go. The googletest framework calls this even
    // when an ASSERT in SetUp failed, so the host may still be null here, as it is when a test
    // never called start().
    void TearDown() override {
        if (host) {
            host->stop();
            host->dropApplication();
            host.reset();
        }
        pump();
        plugintest::PluginWindowTest::TearDown();
        // COM unloads only DLLs that report no live objects, so this must follow the release of
        // the host and precede CoUninitialize.
        CoFreeUnusedLibraries();
        Gdiplus::GdiplusShutdown(gdiplus_);
        CoUninitialize();
        if (running_ != nullptr) CloseHandle(running_);
        install_.reset();
    }
    // Creates missing parent directories first, so a path such as docs/a.txt works on an empty
    // drive; the add-in sees that file as C:\docs\a.txt.
    bool onC(const std::string& relative, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(drivePath(relative)).parent_path());
        return testkit::writeFile(drivePath(relative), content);
    }
    // The default 1033 is US English, which the expected labels and messages rely on. The mail
    // directory is made first because the host is given it as C:\mail and puts sent mails in its
    // Outbox.
    AnswerLine start(LANGID language = 1033) {
        std::filesystem::create_directories(drivePath("mail"));
        host = std::make_unique<MailHost>(language, L"C:\\mail");
        return parseAnswer(host->start().line());
    }
    AnswerLine compose() { return parseAnswer(host->compose(L"bob@example.com", L"Figures").line()); }
    AnswerLine describe(int n) { return parseAnswer(host->describe(n).line()); }
    // Finds the mail's key among the answer's property fields, whose values have the form
    // name=value; the field "properties" shares the prefix but is skipped. The name with its
    // equals sign is 17 characters, so "TransTaskGroupId=6b29" yields "6b29". A mail without the
    // property gives an empty string.
    static std::wstring keyOf(const AnswerLine& mail) {
        for (const auto& field : mail.fields) {
            if (field.first.rfind("property", 0) == 0 && field.first != "properties" &&
                field.second.rfind("TransTaskGroupId=", 0) == 0)
                return utf8ToWString(field.second.substr(17));
        }
        return std::wstring();
    }
    // Returns -1 when no list is on screen, so a wait for 0 rows cannot succeed merely because the
    // window is missing.
    int rows() {
        auto* list = static_cast<DuiLib::CListUI*>(ctl(L"transTask_ListView"));
        return list != nullptr ? list->GetCount() : -1;
    }
    // Files chosen with the mail's button, then the cycle that turns them into rows.
    ::testing::AssertionResult choose(int mail, const std::vector<std::wstring>& paths) {
        // The answer has to be in place before the click, which opens the dialog.
        answerFileDialog(paths);
        const AnswerLine clicked = parseAnswer(host->click(mail, L"ButtonAddAttaches").line());
        if (clicked["hr"] != "0x00000000") return ::testing::AssertionFailure() << "click: " << clicked["hr"];
        // The engine's upload list covers the whole test and keeps cancelled uploads, so the wait
        // below looks for growth: with one earlier upload and one new path it needs two uploads.
        const size_t before = engine->uploads().size();
        advance(2000);
        return waitFor([&] { return engine->uploads().size() >= before + paths.size() && rows() >= int(paths.size()); });
    }
    // The engine finishes every upload with a link; the next cycle writes the paragraph.
    ::testing::AssertionResult linkAll(int mail) {
        int n = 0;
        for (const auto& upload : engine->uploads()) {
            // Links are numbered in upload order, so the first file chosen gets L1 and the second
            // L2. The link is written before the group is finished, so the row already has it when
            // the client stops reporting the task.
            mailplugtest::writeShareLink(database(), utf8ToWString(upload.group),
                                         L"https://cloud.example/p/L" + std::to_wstring(++n));
            engine->finish(upload.group);
        }
        advance(2000);
        // Both conditions are needed: the text shows that the mail received its paragraph, the
        // empty list that no upload is still waiting.
        return waitFor([&] { return describe(mail)["body"].find("Zivra links:") != std::string::npos && rows() == 0; });
    }
    std::wstring database() const { return L"C:\\Users\\me\\AppData\\Local\\Zivra\\UserData\\1001\\1001\\outlook.db"; }
    // Counts the rows of all mails together, not those of one mail.
    size_t tableRows() { return testkit::SqliteProbe(database()).column("SELECT groupId FROM tb_outlook").size(); }

    std::shared_ptr<EngineService> engine;
    std::unique_ptr<MailHost> host;

private:
    std::unique_ptr<testkit::ScopedEnv> install_;
    HANDLE running_ = nullptr;
    // Token from GdiplusStartup that GdiplusShutdown needs back.
    ULONG_PTR gdiplus_ = 0;
};

TEST_F(MailplugAddinTest, RegistrationAndTheRibbonAsTheCallbacksSay) {
    // In the FormRegions values, an equals sign before a ProgID tells Outlook to ask that add-in
    // for the region instead of reading a manifest file. The Apartment model matches the
    // single-threaded apartment that CoInitialize sets up for the test thread.
    struct Key {
        HKEY root;
        std::wstring path;
        std::wstring name;
        std::wstring value;
    } keys[] = {
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Outlook\\Addins\\VessaMailplug", L"FriendlyName",
         L"Zivra Addin"},
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Outlook\\FormRegions\\IPM.Note", L"VessaOoutlookFormRegion",
         L"=VessaMailplug"},
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\Office\\Outlook\\FormRegions\\IPM.Note.Vessa",
         L"VessaOoutlookFormRegion", L"=VessaMailplug"},
        {HKEY_CURRENT_USER, L"Software\\Classes\\VessaMailplug\\CurVer", L"", L"VessaMailplug.1"},
        {HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{9A329592-15D8-4597-B298-7CB722BDEE5D}\\InprocServer32",
         L"ThreadingModel", L"Apartment"},
    };
    for (const Key& k : keys) {
        std::wstring text;
        EXPECT_EQ(Vessa::readRegistryString(k.root, k.path, k.name, text), 0) << wstringToUtf8(k.path);
        EXPECT_EQ(text, k.value) << wstringToUtf8(k.path);
    }
    const AnswerLine started = start();
    ASSERT_TRUE(started.ok);
    EXPECT_EQ(started["addins"], "1");
    EXPECT_EQ(started["button0"], "ButtonAddAttaches");
    EXPECT_EQ(started["group0"], "GroupVessa");
    EXPECT_EQ(started["label0"], "Upload to cloud");
    EXPECT_EQ(started["description0"], "Upload to cloud");
    EXPECT_EQ(started["keytip0"], "Zivra");
    EXPECT_EQ(started["enabled0"], "1");
    EXPECT_EQ(started["image0"], "32x32");

    // The button follows the client's state every time the ribbon asks (a new mail window asks).
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* enabled;
    } cases[] = {
        {"the personal space off", [] { plugintest::writeSetting(L"PersonalOnOff", L"0"); }, "0"},
        {"no port", [] { plugintest::writeSetting(L"PersonalOnOff", L"1"); plugintest::removePublishedPort(); }, "0"},
        {"the client back", [this] { service->publish(); }, "1"},
    };
    // The cases build on each other. The second turns the setting back on before removing the
    // port, so the missing port alone disables the button, and the third only has to publish
    // again.
    for (const Case& c : cases) {
        c.change();
        ASSERT_TRUE(compose().ok) << c.what;
        EXPECT_EQ(parseAnswer(host->handle(plughosts::parseCommand("ribbon")).line())["enabled0"], c.enabled) << c.what;
    }
    // The window of the mail opened while the client could not be reached never knew a user, so
    // closing it asks (it cannot tell that nothing waits).
    answerMessageBox(IDOK);
}

TEST_F(MailplugAddinTest, ANewMailHasItsKeyBeforeItsRegionShowsAndTheWindowInIt) {
    ASSERT_TRUE(start().ok);
    const AnswerLine mail = compose();
    ASSERT_TRUE(mail.ok);
    const std::wstring key = keyOf(mail);
    EXPECT_TRUE(std::regex_match(wstringToUtf8(key), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << wstringToUtf8(key);
    // This is the HRESULT of showing the region as text; all zeros is S_OK.
    EXPECT_EQ(mail["regionshown"], "0x00000000");
    EXPECT_EQ(mail["regiontitle"], "Zivra");
    EXPECT_EQ(mail["container0"], "ProgressContainer");
    EXPECT_EQ(mail["children0"], "MailplugFrame:MailplugFrame");
    EXPECT_NE(ctl(L"transTask_ListView"), nullptr);
    const AnswerLine second = compose();
    EXPECT_NE(keyOf(second), key) << "every mail its own key";
}

TEST_F(MailplugAddinTest, ChosenFilesAreUploadedAndTheSentMailCarriesTheirLinks) {
    ASSERT_TRUE(start().ok);
    ASSERT_TRUE(compose().ok);
    ASSERT_TRUE(choose(1, {L"C:\\docs\\a.txt", L"C:\\docs\\b.docx"}));
    // Both files come from one dialog with multiple selection, not from one dialog per file.
    ASSERT_EQ(fileDialogRequests().size(), 1u);
    EXPECT_EQ(fileDialogRequests()[0].kind, zplat::FileDialogRequest::OpenFiles);
    EXPECT_EQ(engine->uploads()[0].path, "C:\\docs\\a.txt");
    ASSERT_TRUE(linkAll(1));
    const std::string body = describe(1)["body"];
    EXPECT_NE(body.find("a.txt: <a href='https://cloud.example/p/L1'> https://cloud.example/p/L1</a> <br>"),
              std::string::npos)
        << body;
    // The paragraph must directly follow the opening of the body's section, so the links stand
    // above whatever the mail already contains.
    EXPECT_NE(body.find("<div class=WordSection1><p id="), std::string::npos) << body;
    const AnswerLine sent = parseAnswer(host->send(1).line());
    ASSERT_TRUE(sent.ok) << sent["reason"];
    EXPECT_EQ(sent["sent"], "1");
    EXPECT_TRUE(messageBoxTexts().empty()) << "everything linked: no question";
    const std::string outbox = testkit::readFile(drivePath("mail/Outbox/1.eml"));
    EXPECT_NE(outbox.find("https://cloud.example/p/L2"), std::string::npos);
    // The key is for the sender's add-in only and must not travel to the recipients.
    EXPECT_EQ(outbox.find("TransTaskGroupId"), std::string::npos);
    EXPECT_EQ(tableRows(), 0u) << "a sent mail's rows go";
}

TEST_F(MailplugAddinTest, SendingWithUploadsPendingAsksFirst) {
    ASSERT_TRUE(start().ok);
    ASSERT_TRUE(compose().ok);
    ASSERT_TRUE(choose(1, {L"C:\\docs\\a.txt"}));
    // Cancel must leave everything as it was: the mail stays open and its row stays in the table,
    // so the second send asks again.
    answerMessageBox(IDCANCEL);
    AnswerLine sent = parseAnswer(host->send(1).line());
    EXPECT_EQ(sent["cancelled"], "1");
    EXPECT_EQ(sent["open"], "1");
    EXPECT_EQ(tableRows(), 1u);
    ASSERT_EQ(messageBoxTexts().size(), 1u);
    EXPECT_NE(messageBoxTexts()[0].find(L"still uploading"), std::wstring::npos);
    answerMessageBox(IDOK);
    sent = parseAnswer(host->send(1).line());
    EXPECT_EQ(sent["sent"], "1");
    // Confirming the send cancels the pending upload at the client exactly once, besides removing
    // its row.
    EXPECT_EQ(engine->count("delTask " + engine->uploads()[0].group), 1);
    EXPECT_EQ(tableRows(), 0u);
}

TEST_F(MailplugAddinTest, ClosingAnUnsavedMailCancelsItsUploadsASavedOneKeepsThem) {
    ASSERT_TRUE(start().ok);
    // Unsaved: the question, then its uploads and rows go.
    ASSERT_TRUE(compose().ok);
    ASSERT_TRUE(choose(1, {L"C:\\docs\\a.txt"}));
    answerMessageBox(IDCANCEL);
    EXPECT_EQ(parseAnswer(host->close(1, Outlook::olDiscard).line())["cancelled"], "1");
    answerMessageBox(IDOK);
    EXPECT_EQ(parseAnswer(host->close(1, Outlook::olDiscard).line())["cancelled"], "0");
    // One cancellation after two attempts to close shows that the attempt answered with Cancel did
    // not touch the upload.
    EXPECT_EQ(engine->count("delTask"), 1);
    EXPECT_EQ(tableRows(), 0u);

    // Saved: the key and the rows stay, and the mail opened again goes on to its links.
    const AnswerLine mail = compose();
    const std::wstring key = keyOf(mail);
    ASSERT_TRUE(choose(2, {L"C:\\docs\\b.docx"}));
    answerMessageBox(IDOK);
    const AnswerLine closed = parseAnswer(host->close(2, Outlook::olSave).line());
    ASSERT_EQ(closed["cancelled"], "0");
    EXPECT_EQ(tableRows(), 1u);
    // Still the one cancellation from the first mail: saving and closing the second left its
    // upload running.
    EXPECT_EQ(engine->count("delTask"), 1);
    const AnswerLine reopened = parseAnswer(host->openSaved(utf8ToWString(closed["draft"])).line());
    ASSERT_TRUE(reopened.ok) << reopened["reason"];
    // The key is stored with the draft and leads the new window back to the rows kept in the
    // table.
    EXPECT_EQ(keyOf(reopened), key);
    advance(2000);
    ASSERT_TRUE(waitFor([&] { return rows() == 1; }));
    ASSERT_TRUE(linkAll(3));
    // The link number is left open because linkAll also counts the first mail's cancelled upload,
    // which makes this one L2.
    EXPECT_NE(describe(3)["body"].find("b.docx: <a href='https://cloud.example/p/L"), std::string::npos);
}

TEST_F(MailplugAddinTest, TheButtonWhileTheClientIsAwayExplainsAndChoosesNothing) {
    ASSERT_TRUE(start().ok);
    ASSERT_TRUE(compose().ok);
    // Switched off only after the mail is open, so its window has known a user and only the later
    // click, send and close meet the missing client.
    plugintest::writeSetting(L"PersonalOnOff", L"0");
    answerMessageBox(IDOK);
    host->click(1, L"ButtonAddAttaches");
    ASSERT_EQ(messageBoxTexts().size(), 1u);
    EXPECT_NE(messageBoxTexts()[0].find(L"not running or not signed in"), std::wstring::npos);
    EXPECT_TRUE(fileDialogRequests().empty());
    // Without the client, Send and Close go ahead silently and nothing is cancelled.
    EXPECT_EQ(parseAnswer(host->send(1).line())["sent"], "1");
    EXPECT_EQ(engine->count("delTask"), 0);
}

TEST_F(MailplugAddinTest, AReceivedMailIsLeftAlone) {
    ASSERT_TRUE(start().ok);
    ASSERT_TRUE(compose().ok);
    // A mail without files is sent without a question and supplies the Outbox file that is opened
    // next as a received mail.
    ASSERT_EQ(parseAnswer(host->send(1).line())["sent"], "1");
    const AnswerLine received = parseAnswer(host->openReceived(L"C:\\mail\\Outbox\\1.eml").line());
    ASSERT_TRUE(received.ok) << received["reason"];
    // No key may be written into a received mail; the region, too, appears only while composing.
    EXPECT_EQ(received["properties"], "0");
    EXPECT_EQ(received["regionshown"], "not in this mode");
    EXPECT_EQ(parseAnswer(host->close(2, Outlook::olDiscard).line())["cancelled"], "0");
    EXPECT_TRUE(messageBoxTexts().empty());
}

}  // namespace
