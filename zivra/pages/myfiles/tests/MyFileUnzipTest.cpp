// Unzipping an archive of My Files on the server, in the real main window signed in to the test
// cloud: the entries listed, the password asked when any entry is protected (also when the server
// says so only on the unpacking), a wrong password told apart from other failures, and a listing
// that comes after its dialog was closed.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/myfiles/tests/MyFileArchives.h"
#include "zivra/pages/myfiles/tests/MyFileTransfersFixture.h"

namespace {

using myfilestest::kAlice;
using myfilestest::MyFileTransfersTest;
using myfilestest::textEntries;
using myfilestest::zipOf;

const char kPassword[] = "s3cret pass";

class MyFileUnzipTest : public MyFileTransfersTest {
protected:
    // An archive of count entries, the first protectedCount of them protected, on the server.
    int64_t putArchive(const std::string& name, int count, int protectedCount) {
        return putFile(0, name, zipOf(drivePath(name), textEntries(count, protectedCount), kPassword));
    }
    // The archive dialog: waits for its rows, checks them, presses unzip (or close).
    void onArchiveDialog(size_t rows, bool unzip) {
        onModal(L"FileUnZipDialog", [this, rows, unzip](DuiLib::CWindowWnd& window) {
            auto* list = dynamic_cast<DuiLib::CListUI*>(ctl(L"fileUnzip_ListView"));
            ASSERT_NE(list, nullptr);
            EXPECT_TRUE(waitFor([&] { return static_cast<size_t>(list->GetCount()) == rows; }));
            EXPECT_TRUE(ctl(L"fileUnzip_unzip_btn")->IsEnabled());
            if (!click(unzip ? L"fileUnzip_unzip_btn" : L"fileUnzip_close_btn"))
                PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
    }
    // The password typed and OK pressed; null: the dialog closed by its close control instead.
    void onPassword(const char* password) {
        onModal(L"FileUnZipPWDialog", [this, password](DuiLib::CWindowWnd& window) {
            DuiLib::CControlUI* edit = ctl(L"fileUnzipPW_password");
            ASSERT_NE(edit, nullptr);
            if (password != nullptr) edit->SetText(zplat::utf8ToWide(password).c_str());
            if (!click(password != nullptr ? L"fileUnzipPW_ok_btn" : L"fileUnzipPW_close_btn"))
                PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
    }
    void scriptEntries(const Json::Value& body, int64_t delayMs) {
        Json::Value script(Json::objectValue);
        script["method"] = "POST";
        script["path"] = "*/unzip/innerList";
        if (!body.isNull()) {
            script["status"] = 200;
            script["body"] = body;
        }
        script["delayMs"] = static_cast<Json::Int64>(delayMs);
        script["count"] = 1;
        ASSERT_TRUE(cloud().script(script));
    }
};

TEST_F(MyFileUnzipTest, AProtectedArchiveAsksForThePasswordAndUnpacksWithTheRightOne) {
    const int64_t archive = putArchive("bundle.zip", 50, 3);
    const int64_t out = makeFolder(kAlice, 0, "out");
    openPage();
    struct Case {
        const char* what;
        const char* password;    // null: the password dialog closed
        const wchar_t* failure;  // null: no failure shown
    };
    const Case cases[] = {
        {"closed", nullptr, nullptr},
        {"a wrong password", "wrong", L"msg_unzip_password_error_status"},
        {"the right password", kPassword, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cloud().clearJournal();
        selectSettled({archive});
        onArchiveDialog(50, true);
        pickFolder(L"fileUnzipToDir", L"", L"out", L"copy");
        onPassword(c.password);
        const size_t boxes = messageBoxTexts().size();
        if (c.failure != nullptr) answerMessageBox(IDOK);
        page()->unzipClick();
        pump();
        EXPECT_TRUE(unscriptedModals().empty());
        if (c.failure != nullptr) {
            ASSERT_EQ(boxes + 1, messageBoxTexts().size());
            EXPECT_EQ(msgText(c.failure), messageBoxTexts().back());
            EXPECT_TRUE(namesIn(out).empty());
            continue;
        }
        EXPECT_EQ(boxes, messageBoxTexts().size());
        if (c.password == nullptr) {
            EXPECT_TRUE(requests("POST", "/unzip/dumped").empty())
                << "a closed password dialog unpacks nothing";
            EXPECT_TRUE(namesIn(out).empty());
            continue;
        }
        EXPECT_EQ(50u, namesIn(out).size());
        EXPECT_EQ(out, page()->unzipTarget) << "the chosen folder stays the page's unzip target";
    }
    // The page's unzip with a given password unpacks into that target; a wrong one is told.
    const size_t notices = page()->noticeMgr->boxes().size();
    cloud().clearJournal();
    page()->unzipWithPassword(L"wrong");
    pump();
    const std::vector<Json::Value> unpackings = requests("POST", "/unzip/dumped");
    ASSERT_EQ(1u, unpackings.size());
    Json::Value body;
    ASSERT_TRUE(Json::Reader().parse(unpackings[0]["body"].asString(), body));
    EXPECT_EQ(out, body["parent"].asInt64()) << "into the unzip target";
    EXPECT_EQ("wrong", body["password"].asString());
    ASSERT_EQ(notices + 1, page()->noticeMgr->boxes().size());
    DuiLib::CControlUI* text = ctl(L"text_noticemsg");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(msgText(L"msg_unzip_todir_error_status"), std::wstring(text->GetText().GetData()));
    EXPECT_EQ(50u, namesIn(out).size());
}

// The server may mark no entry as protected; its refusal of the unpacking without a password then
// offers the password, not a failure.
TEST_F(MyFileUnzipTest, AnUnpackingRefusedForWantOfAPasswordOffersThePassword) {
    const int64_t archive = putArchive("quiet.zip", 4, 4);
    const int64_t out = makeFolder(kAlice, 0, "out");
    openPage();
    Json::Value rows(Json::arrayValue);
    for (int i = 0; i < 4; ++i) {
        Json::Value row(Json::objectValue);
        row["name"] = "entry" + std::to_string(i) + ".txt";
        row["id"] = "entry" + std::to_string(i) + ".txt";
        row["type"] = 1;
        row["size"] = 10;
        row["locked"] = "0";
        rows.append(row);
    }
    Json::Value listing(Json::objectValue);
    listing["rows"] = rows;
    listing["total"] = 4;
    scriptEntries(listing, 0);  // the page's first look
    scriptEntries(listing, 0);  // the dialog's listing
    selectSettled({archive});
    onArchiveDialog(4, true);
    pickFolder(L"fileUnzipToDir", L"", L"out", L"copy");
    onPassword(kPassword);
    const size_t boxes = messageBoxTexts().size();
    page()->unzipClick();
    pump();
    EXPECT_EQ(boxes, messageBoxTexts().size()) << "no failure shown";
    EXPECT_EQ(2u, requests("POST", "/unzip/dumped").size()) << "without, then with the password";
    EXPECT_EQ(4u, namesIn(out).size());
}

// A listing still running when the dialog closes adds no row to the gone dialog; the dialog waits
// for its worker before it goes.
TEST_F(MyFileUnzipTest, AListingThatComesAfterItsDialogClosedIsDropped) {
    const int64_t archive = putArchive("slow.zip", 5, 0);
    openPage();
    scriptEntries(Json::Value(), 0);     // the page's first look, as the server answers it
    scriptEntries(Json::Value(), 2000);  // the dialog's listing, two seconds late
    selectSettled({archive});
    int rowsAtClose = -1;
    onModal(L"FileUnZipDialog", [&](DuiLib::CWindowWnd&) {
        auto* list = dynamic_cast<DuiLib::CListUI*>(ctl(L"fileUnzip_ListView"));
        rowsAtClose = list != nullptr ? list->GetCount() : -1;
        EXPECT_FALSE(ctl(L"fileUnzip_unzip_btn")->IsEnabled()) << "nothing to unzip before the entries came";
        EXPECT_TRUE(click(L"fileUnzip_close_icon_btn"));
    });
    const auto start = std::chrono::steady_clock::now();
    page()->unzipClick();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(0, rowsAtClose);
    EXPECT_GE(waited, std::chrono::milliseconds(1500)) << "the dialog joined its worker";
    advance(500);
    pump();
    EXPECT_EQ(2u, requests("POST", "/unzip/innerList").size());
    EXPECT_TRUE(requests("POST", "/unzip/dumped").empty());
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(MyFileUnzipTest, AnEmptyArchiveShowsItsFailureAndNoDialog) {
    const int64_t archive = putFile(0, "empty.zip", zipOf(drivePath("empty.zip"), {}, kPassword));
    openPage();
    selectSettled({archive});
    page()->unzipClick();
    pump();
    EXPECT_TRUE(unscriptedModals().empty()) << "no archive dialog";
    ASSERT_FALSE(page()->noticeMgr->boxes().empty());
    DuiLib::CControlUI* text = ctl(L"text_noticemsg");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(msgText(L"msg_unzip_bad_error_status"), std::wstring(text->GetText().GetData()));
}

}  // namespace
