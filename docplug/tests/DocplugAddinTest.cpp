// The office add-in in the office hosts of this process, headless: its registration, the ribbon
// as its callbacks say in each program, the refusals (a document never saved, the personal space
// off or missing, the client gone at click time, the event subscription refused, a program that
// is no office program), and the whole click: dialog, progress window and the error notice.
#include <filesystem>
#include <functional>
#include <memory>

#include "common/foundation/Utility.h"
#include "docplug/DocplugProgressFrame.h"
#include "docplug/tests/support/DocplugTestSupport.h"
#include "platform/com/Com.h"
#include "platform/dui/GdiPlus.h"
#include "platform/dui/Menu.h"
#include "tools/plughosts/OfficeHost.h"
#include "tools/plughosts/Registration.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace docplugtest {
namespace {

using plughosts::AnswerLine;
using plughosts::OfficeHost;
using plughosts::OfficeRole;
using plughosts::parseAnswer;

// Runs each test against an office host in this process, with the clock held. Time that the
// progress window waits for passes when a test calls advance or poll, so a test decides when the
// next question to the client is due.
class DocplugAddinTest : public OfficeHostTestOn<duitest::PageTest> {
protected:
    void SetUp() override {
        OfficeHostTestOn::SetUp();
        // A skip or fatal failure inside the base SetUp merely returns from that function, so it
        // has to be checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        holdClock();
    }
    // Replaces the current host, opens a saved or a new document, and returns the host's answer
    // line. The answer's fields ending in 0 describe the first add-in or button.
    AnswerLine start(OfficeRole role, bool saved = true) {
        word = std::make_unique<OfficeHost>(role, 1033);
        if (saved) {
            word->open(L"C:\\docs\\report.docx");
        } else {
            word->newDocument();
        }
        return parseAnswer(word->start().line());
    }
    AnswerLine ribbon() { return parseAnswer(word->refresh().line()); }
    AnswerLine clickButton() { return parseAnswer(word->click(L"ButtonSaveToCloud").line()); }
    // The notice box's text when it shows (answered with OK).
    void captureNotice(std::wstring* text) {
        // The handler runs later, inside the click that raises the box, so the string behind the
        // pointer must outlive that click.
        onModal(L"VessaNoticeMsgFrame", [this, text](DuiLib::CWindowWnd& window) {
            if (DuiLib::CControlUI* message = ctl(L"text_noticemsg")) *text = message->GetText().GetData();
            window.Close(1);
        });
    }
    // Moves the clock on until the poller has asked once more.
    bool poll() {
        // Counted before the clock moves, so a question asked during the first step is not missed.
        // Each of the 50 tries advances one poll interval and then waits up to 200 ms for the call
        // to arrive, which bounds the whole wait at about 10 seconds.
        const int before = engine->count("getTask");
        for (int tries = 0; tries < 50; ++tries) {
            advance(DocplugProgressFrame::kPollMs);
            if (waitFor([&] { return engine->count("getTask") > before; }, 200)) return true;
        }
        return false;
    }

};

// Checks the registration of all three programs first, then starts a host for each and compares
// what the ribbon callbacks say.
TEST_F(DocplugAddinTest, EachOfficeProgramLoadsTheAddinAndShowsItsButton) {
    for (const wchar_t* program : {L"Word", L"Excel", L"PowerPoint"}) {
        const std::wstring key = std::wstring(L"Software\\Microsoft\\Office\\") + program + L"\\Addins\\VessaDocplug";
        std::wstring text;
        EXPECT_EQ(Vessa::readRegistryString(HKEY_CURRENT_USER, key, L"FriendlyName", text), 0);
        EXPECT_EQ(text, L"Zivra Addin");
        HKEY opened = nullptr;
        // Read through the plain registry call because the value's type matters as well as its
        // number.
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened), 0);
        DWORD type = 0;
        DWORD load = 0;
        DWORD size = sizeof load;
        EXPECT_EQ(RegQueryValueExW(opened, L"LoadBehavior", nullptr, &type, reinterpret_cast<BYTE*>(&load), &size), 0);
        RegCloseKey(opened);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        // 3 is Office's value for an add-in that is loaded and is to be loaded at startup (1 + 2).
        EXPECT_EQ(load, 3u);
    }
    for (OfficeRole role : {OfficeRole::Word, OfficeRole::Excel, OfficeRole::PowerPoint}) {
        SCOPED_TRACE(static_cast<int>(role));
        const AnswerLine started = start(role);
        ASSERT_TRUE(started.ok);
        EXPECT_EQ(started["addins"], "1");
        EXPECT_EQ(started["connected0"], "0x00000000");
        // One event subscription is held while the host runs; the 0 after stop proves that
        // disconnecting gives it back.
        EXPECT_EQ(started["sinks"], "1");
        EXPECT_EQ(started["button0"], "ButtonSaveToCloud");
        EXPECT_EQ(started["tab0"], "TabHome");
        EXPECT_EQ(started["group0"], "GroupVessa");
        EXPECT_EQ(started["grouplabel0"], "Zivra");
        EXPECT_EQ(started["label0"], "Save to Zivra");
        EXPECT_EQ(started["description0"], "Save to Zivra");
        EXPECT_EQ(started["keytip0"], "Zivra");
        EXPECT_EQ(started["size0"], "large");
        EXPECT_EQ(started["enabled0"], "1");
        EXPECT_EQ(started["image0"], "32x32");
        const AnswerLine stopped = parseAnswer(word->stop().line());
        EXPECT_EQ(stopped["sinks"], "0");
        word->dropApplication();
        word.reset();
    }
}

// Each row breaks one condition. The add-in still connects in every row; the refusal shows either
// as a disabled button or as a box at click time.
TEST_F(DocplugAddinTest, TheAddinIsRefusedWhereItCannotWork) {
    struct Case {
        const char* what;
        // What happens in before is seen when the ribbon is built; what happens in after is not,
        // so the button stays enabled and the click itself has to notice. Personal space off
        // therefore gives enabled 0 in the second row, but enabled 1 and the "not running" box in
        // the fourth.
        std::function<void()> before;  // before the host starts
        std::function<void(DocplugAddinTest&)> after;  // then, before the click
        bool saved;
        const char* connected;
        const char* enabled;
        bool notice;      // the never-saved notice
        bool messageBox;  // the "not running" box
    };
    const Case cases[] = {
        {"never saved", nullptr, nullptr, false, "0x00000000", "1", true, false},
        {"personal space off", [] { plugintest::writeSetting(L"PersonalOnOff", L"0"); }, nullptr, true, "0x00000000",
         "0", false, false},
        {"personal space missing",
         [] { plugintest::deleteRegistryValue(HKEY_CURRENT_USER, L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting",
                                              L"PersonalOnOff"); },
         nullptr, true, "0x00000000", "0", false, false},
        {"personal space off after the ribbon was built", nullptr,
         [](DocplugAddinTest&) { plugintest::writeSetting(L"PersonalOnOff", L"0"); }, true, "0x00000000", "1", false,
         true},
        {"client gone at click time", nullptr, [](DocplugAddinTest& t) { plugintest::removePublishedPort(); (void)t; },
         true, "0x00000000", "1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are restored for each row, since an earlier one may have switched the setting off,
        // deleted it or removed the published port.
        plugintest::writeSetting(L"PersonalOnOff", L"1");
        service->publish();
        if (c.before) c.before();
        const AnswerLine started = start(OfficeRole::Word, c.saved);
        ASSERT_TRUE(started.ok);
        EXPECT_EQ(started["connected0"], c.connected);
        EXPECT_EQ(started["enabled0"], c.enabled);
        if (c.after) c.after(*this);
        std::wstring notice;
        // The answers must be in place before the click, because the boxes open and close within
        // it.
        if (c.notice) captureNotice(&notice);
        if (c.messageBox) answerMessageBox(IDOK);
        // The list of texts keeps growing over the rows, so the new box is recognised by the count
        // going up by one.
        const size_t boxes = messageBoxTexts().size();
        // A disabled button cannot be clicked.
        const AnswerLine clicked = clickButton();
        EXPECT_EQ(clicked["clicked"], c.enabled);
        // One side is made a std::string so that the text is compared; two char pointers would
        // compare addresses.
        if (c.enabled == std::string("1")) {
            // The never-saved refusal is returned to the host as a failure, while the "not
            // running" refusal counts as a handled click and returns 0.
            EXPECT_EQ(clicked["hr"], c.notice ? "0xFFFFFFFF" : "0x00000000");
        }
        if (c.notice) {
            EXPECT_NE(notice.find(L"Save the document first"), std::wstring::npos);
        }
        if (c.messageBox) {
            ASSERT_EQ(messageBoxTexts().size(), boxes + 1);
            EXPECT_NE(messageBoxTexts().back().find(L"not running"), std::wstring::npos);
        }
        // Whatever the refusal, nothing was uploaded and no window opened that the test had not
        // prepared for.
        EXPECT_EQ(engine->count("uploadOffice"), 0);
        EXPECT_TRUE(unscriptedModals().empty());
        word->stop();
        word->dropApplication();
        word.reset();
    }
}

// Covers the two ways to fail at connection: events that cannot be subscribed to, and a host of an
// unsupported kind.
TEST_F(DocplugAddinTest, ARefusedSubscriptionOrAProgramThatIsNoOfficeProgramIsNotConnected) {
    word = std::make_unique<OfficeHost>(OfficeRole::Excel, 1033);
    // Has to come before start, as the subscription is made while the add-in connects.
    word->handle(plughosts::parseCommand("refuse-advise"));
    AnswerLine started = parseAnswer(word->start().line());
    EXPECT_EQ(started["connected0"], "0xFFFFFFFF");
    EXPECT_EQ(started["sinks"], "0");
    word->stop();
    word->dropApplication();
    word = std::make_unique<OfficeHost>(OfficeRole::Other, 1033);
    started = parseAnswer(word->start().line());
    EXPECT_EQ(started["connected0"], "0x80004001");  // E_NOTIMPL
}

// Two clicks in one host: the second relies on the folder that the first one created and stored.
TEST_F(DocplugAddinTest, AClickUploadsTheDocumentAndAFailureEndsInTheErrorNotice) {
    ASSERT_TRUE(start(OfficeRole::Word).ok);
    // Both handlers run nested inside the click below, which returns after the dialog and the
    // progress window have closed.
    onModal(L"DocplugUploadPath", [this](DuiLib::CWindowWnd&) { EXPECT_TRUE(click(L"OfficeShowUploadPath_button_upload")); });
    onModal(L"VessaDocplugProgress", [this](DuiLib::CWindowWnd&) {
        EXPECT_TRUE(engine->setTask(engine->lastGroup(), 4, 8, 8));
        EXPECT_TRUE(poll());
        EXPECT_TRUE(waitFor([&] { return ctl(L"DocplugProgressFrame_item_operations")->IsVisible(); }));
        // The clock is held, so the finished window needs this push to get past its remaining
        // wait.
        advance(1000);
    });
    EXPECT_EQ(clickButton()["hr"], "0x00000000");
    EXPECT_TRUE(unscriptedModals().empty());
    ASSERT_EQ(engine->count("uploadOffice"), 1);
    // 36 characters is the length of a GUID in text form without braces: 32 digits and 4 hyphens.
    EXPECT_EQ(engine->lastGroup().size(), 36u);
    EXPECT_EQ(engine->folders().size(), 2u);  // \Office\PC made

    // The next click: the remembered folder, and a transfer that fails with the server's code.
    std::wstring shown;
    // The path is read while the dialog is open, since the window and its controls are gone after
    // the click.
    onModal(L"DocplugUploadPath", [&](DuiLib::CWindowWnd&) {
        shown = ctl(L"OfficeShowUploadPath_showPath")->GetText().GetData();
        EXPECT_TRUE(click(L"OfficeShowUploadPath_button_upload"));
    });
    onModal(L"VessaDocplugProgress", [this](DuiLib::CWindowWnd&) {
        EXPECT_TRUE(engine->setTask(engine->lastGroup(), 16, 1, 8, -1500));
        EXPECT_TRUE(poll());
    });
    std::wstring notice;
    captureNotice(&notice);
    // A failed transfer still returns 0 to the host; the user learns of it from the notice.
    EXPECT_EQ(clickButton()["hr"], "0x00000000");
    EXPECT_EQ(shown, L"\\Office\\PC");
    // The count covers both clicks: one call for Office and one for PC, both from the first.
    EXPECT_EQ(engine->count("createFolderNoSync"), 2);  // nothing made again
    EXPECT_NE(notice.find(L"-1500"), std::wstring::npos) << wstringToUtf8(notice);
}

}  // namespace
}  // namespace docplugtest
