// The upload-path dialog and the progress window, headless, against the stand-in engine.
#include <climits>
#include <functional>

#include "docplug/DocplugProgressFrame.h"
#include "docplug/DocplugSettings.h"
#include "docplug/DocplugUploadPath.h"
#include "docplug/tests/support/DocplugTestSupport.h"
#include "platform/dui/Menu.h"

namespace docplugtest {
namespace {

// The same path and the same group id are written twice, wide for the window classes and UTF-8 for
// comparing with the arguments the engine recorded. Each pair must be changed together, or the
// upload checks and the task lookups no longer match.
const wchar_t kDocument[] = L"C:\\docs\\report.docx";
const char kDocumentUtf8[] = "C:\\docs\\report.docx";
const wchar_t kGroup[] = L"5F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F";
const char kGroupUtf8[] = "5F0C1D2E-3A4B-4C5D-8E9F-0A1B2C3D4E5F";

// The scripts drive windows that are already inside a modal loop, so each helper registers its
// script first and then blocks until the window closes. Time is held from SetUp on: polls and the
// closing timer come due when a test advances the clock.
class DocplugWindows : public DocplugWindowTest {
protected:
    void SetUp() override {
        DocplugWindowTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be asked for here before the clock is touched.
        if (IsSkipped() || HasFatalFailure()) return;
        holdClock();
    }

    // The dialog prepared and run; script runs inside its modal loop.
    int runDialog(const std::shared_ptr<OfficeUploadInfo>& info, std::function<void(DocplugUploadPath&)> script) {
        auto* dialog = new DocplugUploadPath(kDocument, nullptr, info);
        dialog->loadTarget();
        // Registered before showDialog, because that call returns only once the dialog has closed.
        // The captured references stay valid for the same reason: this frame is still on the stack
        // while the script runs.
        onModal(L"DocplugUploadPath", [&, dialog](DuiLib::CWindowWnd&) { script(*dialog); });
        return dialog->showDialog();
    }

    // The progress window made and run; script runs inside its modal loop with the window.
    int runProgress(const std::wstring& folderPath, int64_t folderId, int kind,
                    std::function<void(DocplugProgressFrame&)> script = nullptr) {
        auto* frame = new DocplugProgressFrame(kDocument, folderPath, folderId, kGroup, kind);
        if (frame->Create(nullptr, L"Upload", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST) == nullptr) {
            // Only a failed Create deletes the frame here; once it has succeeded, this helper
            // never deletes it. INT_MIN differs from every result the tests expect, so a window
            // that was not made cannot pass for an outcome.
            delete frame;
            return INT_MIN;
        }
        onModal(L"VessaDocplugProgress", [&, frame](DuiLib::CWindowWnd&) {
            if (script) script(*frame);
        });
        return static_cast<int>(frame->ShowModal());
    }

    // Moves the clock on until the poller has asked once more.
    ::testing::AssertionResult poll() {
        // Compares with the count at entry, so it works however many polls went before. Each of
        // the up to 50 tries advances one poll period and then waits briefly, since a single
        // advance need not be enough for the poller to ask.
        const int before = engine->count("getTask");
        for (int tries = 0; tries < 50; ++tries) {
            advance(DocplugProgressFrame::kPollMs);
            if (waitFor([&] { return engine->count("getTask") > before; }, 200)) {
                pump();
                return ::testing::AssertionSuccess();
            }
        }
        return ::testing::AssertionFailure() << "the poller did not ask again";
    }

    // The poller's next answer reaches the window.
    ::testing::AssertionResult pollShows(const std::function<bool()>& shown) {
        // A higher getTask count proves only that the engine was asked, not that the window has
        // taken in the answer. That is why the condition is waited for separately instead of being
        // checked right after poll().
        if (!poll()) return ::testing::AssertionFailure() << "no poll";
        return waitFor(shown, 5000);
    }

    // The done state shown, then the timer that closes the window.
    ::testing::AssertionResult finishDone() {
        // The control is looked up and tested for null on every try, because the condition may run
        // while the window has no such control.
        if (!waitFor([&] { return ctl(L"DocplugProgressFrame_item_operations") != nullptr &&
                                  ctl(L"DocplugProgressFrame_item_operations")->IsVisible(); },
                     5000))
            return ::testing::AssertionFailure() << "the done state is not shown";
        // With the clock held the window would stay in its done state for good; this step makes
        // the closing timer due and the pump lets it run, which ends the modal loop.
        advance(1000);
        pump();
        return ::testing::AssertionSuccess();
    }

    uint8_t rowProgress() {
        auto* row = dynamic_cast<CShadeListContainerElement*>(ctl(L"Progress_item_listItem"));
        // 255 lies outside the 0 to 100 of a real bar, so a missing row cannot satisfy a check for
        // 0.
        return row != nullptr ? row->getProgress() : 255;
    }
    std::wstring rowStatus() {
        DuiLib::CControlUI* status = ctl(L"Progress_item_status");
        // A running transfer has an empty status text, so a missing control needs an answer of its
        // own.
        return status != nullptr ? std::wstring(status->GetText().GetData()) : L"<none>";
    }
};

// ---- the upload-path dialog ----

struct TargetCase {
    const char* name;
    std::string settings;
    int64_t existing;  // a folder the engine holds (0: none)
    std::wstring shown;
    int64_t id;
};

TEST_F(DocplugWindows, TheDialogShowsTheRememberedFolderOrTheDefaultAndHandsItOn) {
    // An id of 0 or one that is not a number counts as nothing stored, and the stored path is
    // dropped with it. A valid id whose folder is gone keeps its path but hands on -1: 42 with
    // \Work\Docs gives \Work\Docs and -1, which leaves the folder to be made again by path.
    const TargetCase cases[] = {
        {"first use", "", 0, L"\\Office\\PC", -1},
        {"stored id 0", "OfficeVessaPathId=0\r\nOfficeVessaPath=\\Old\r\n", 0, L"\\Office\\PC", -1},
        {"stored id not a number", "OfficeVessaPathId=abc\r\nOfficeVessaPath=\\Old\r\n", 0, L"\\Office\\PC", -1},
        {"remembered folder", "OfficeVessaPathId=42\r\nOfficeVessaPath=\\Work\\Docs\r\n", 42, L"\\Work\\Docs", 42},
        {"remembered folder deleted", "OfficeVessaPathId=42\r\nOfficeVessaPath=\\Work\\Docs\r\n", 0, L"\\Work\\Docs",
         -1},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.settings);
        if (c.existing != 0) engine->addFolder(c.existing);
        auto info = std::make_shared<OfficeUploadInfo>();
        std::wstring onScreen;
        const int result = runDialog(info, [&](DocplugUploadPath&) {
            // The text is copied while the dialog is open, since the click below closes it and its
            // controls can no longer be asked.
            onScreen = ctl(L"OfficeShowUploadPath_showPath")->GetText().GetData();
            EXPECT_EQ(std::wstring(ctl(L"OfficeShowUploadPath_label_name")->GetToolTip().GetData()), kDocument);
            EXPECT_TRUE(click(L"OfficeShowUploadPath_button_upload"));
        });
        EXPECT_EQ(result, DocplugUploadPath::kUpload);
        EXPECT_EQ(onScreen, c.shown);
        EXPECT_EQ(info->folderPath, c.shown);
        EXPECT_EQ(info->folderId, c.id);
        EXPECT_EQ(info->folderKind, 0);
        // The next case stores the same id 42 and expects the folder to be missing, so it must not
        // stay behind in the shared engine.
        if (c.existing != 0) engine->removeFolder(c.existing);
    }
}

TEST_F(DocplugWindows, TheButtonsActWhateverTheCaseOfTheirNames) {
    auto info = std::make_shared<OfficeUploadInfo>();
    const int result = runDialog(info, [&](DocplugUploadPath& dialog) {
        // The control keeps its place in the window's name table; the click's sender carries the
        // new name.
        ctl(L"OfficeShowUploadPath_button_close")->SetName(L"OFFICESHOWUPLOADPATH_Button_Close");
        if (!click(L"OfficeShowUploadPath_button_close")) {
            ADD_FAILURE() << "no close button";
            // Without a click nothing else would end the modal loop, and the test would hang
            // instead of failing.
            dialog.Close(0);
        }
    });
    EXPECT_EQ(result, DocplugUploadPath::kClosed);
    EXPECT_EQ(info->folderId, -1);  // the record is untouched
    // An upload sets the kind to 0, as the cases above check, so -1 shows that closing wrote
    // nothing to the record.
    EXPECT_EQ(info->folderKind, -1);
}

TEST_F(DocplugWindows, ChangingTheFolderWithTheClientOfflineWarnsAndKeepsTheDialog) {
    engine->status = 1;
    auto info = std::make_shared<OfficeUploadInfo>();
    const int result = runDialog(info, [&](DocplugUploadPath&) {
        // The answer is set up before the click, because the message box opens as a result of it
        // and needs someone to close it.
        answerMessageBox(IDOK);
        EXPECT_TRUE(click(L"OfficeShowUploadPath_button_updatePath"));
        EXPECT_TRUE(waitFor([&] { return !messageBoxTexts().empty(); }));
        // The upload button still working after the warning is the proof that the dialog was kept.
        EXPECT_TRUE(click(L"OfficeShowUploadPath_button_upload"));
    });
    EXPECT_EQ(result, DocplugUploadPath::kUpload);
    // Stops the test here if there is no text, as the next line reads the first element.
    ASSERT_EQ(messageBoxTexts().size(), 1u);
    EXPECT_NE(messageBoxTexts()[0].find(L"not running"), std::wstring::npos);
}

TEST_F(DocplugWindows, TheChooserCancelledBringsTheDialogBackAndTheRootPickedUploadsThere) {
    auto info = std::make_shared<OfficeUploadInfo>();
    bool shownAgain = false;
    const int result = runDialog(info, [&](DocplugUploadPath& dialog) {
        // The chooser runs a modal loop inside the dialog's own, so its script has to be in place
        // before the button that opens it is clicked. The second round below registers again for
        // the second chooser.
        onModal(L"OFFICE_UPLOADFRAME_CLSNAME", [&](DuiLib::CWindowWnd&) {
            EXPECT_FALSE(IsWindowVisible(dialog.GetHWND()));
            EXPECT_TRUE(click(L"CommonFileDialog_button_cancel"));
        });
        EXPECT_TRUE(click(L"OfficeShowUploadPath_button_updatePath"));
        EXPECT_TRUE(waitFor([&] { return IsWindowVisible(dialog.GetHWND()) != FALSE; }));
        shownAgain = true;
        // Cancelling leaves the path as it was, here the default.
        EXPECT_EQ(std::wstring(ctl(L"OfficeShowUploadPath_showPath")->GetText().GetData()), L"\\Office\\PC");
        // The chooser shows My Files selected: OK picks the root at once.
        onModal(L"OFFICE_UPLOADFRAME_CLSNAME", [&](DuiLib::CWindowWnd&) {
            EXPECT_TRUE(waitFor([&] { return ctl(L"CommonFileDialog_button_ok") != nullptr; }));
            EXPECT_TRUE(click(L"CommonFileDialog_button_ok"));
        });
        // No click on the upload button follows: picking a folder in the chooser ends the dialog
        // with kUpload by itself. The root comes back as an empty path with id 0, unlike -1, which
        // stands for a folder not yet known.
        EXPECT_TRUE(click(L"OfficeShowUploadPath_button_updatePath"));
    });
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(result, DocplugUploadPath::kUpload);
    EXPECT_EQ(info->folderPath, L"");
    EXPECT_EQ(info->folderId, 0);
    EXPECT_EQ(info->folderKind, 0);
}

// ---- the progress window: folders and settings ----

struct WalkCase {
    const char* name;
    std::wstring folderPath;
    int64_t folderId;
    std::string failing;                // a folder the engine cannot make
    std::vector<std::string> made;      // "parent/name" asked for, in order
    int result;
    std::string uploadParent;           // "" when no upload may be asked for
    std::string storedId;
    std::string storedPath;
};

TEST_F(DocplugWindows, TheProgressWindowMakesTheMissingFoldersAndRemembersTheTarget) {
    // Folders are made one level at a time, each under the id the engine gave the one before:
    // Office under 0 becomes 700, PC under 700 becomes 701, and the upload goes to 701. Empty
    // parts of a path are passed over but stay in the stored text. An id that is already known
    // skips the walk. When a part cannot be made, the window ends with -1000, asks for no upload
    // and stores -1 beside the path.
    const WalkCase cases[] = {
        {"default path", L"\\Office\\PC", -1, "", {"0/Office", "700/PC"}, 0, "701", "701", "\\Office\\PC"},
        {"empty part", L"\\A\\\\B\\", -1, "", {"0/A", "700/B"}, 0, "701", "701", "\\A\\\\B\\"},
        {"root", L"", -1, "", {}, 0, "0", "0", "\\"},
        {"known folder", L"\\Kept", 55, "", {}, 0, "55", "55", "\\Kept"},
        {"folder that cannot be made", L"\\Office\\PC", -1, "PC", {"0/Office", "700/PC"}, -1000, "", "-1",
         "\\Office\\PC"},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new engine, since the expected ids start at 700 again and the recorded
        // calls must be those of this case alone.
        engine = std::make_shared<OfficeEngine>();
        engine->failingFolder = c.failing;
        service = std::make_unique<plugintest::FakeService>(engine);
        service->publish();
        // Emptied so that the values found at the end cannot be left over from the case before.
        writeSettings("");
        const int result = runProgress(c.folderPath, c.folderId, 0, [&](DocplugProgressFrame&) {
            // Where no upload is expected the window closes by itself, so there is no task to set
            // and no poll to wait for.
            if (c.uploadParent.empty()) return;
            EXPECT_TRUE(engine->setTask(kGroupUtf8, 4, 10, 10));
            EXPECT_TRUE(poll());
            EXPECT_TRUE(finishDone());
        });
        EXPECT_EQ(result, c.result);
        std::vector<std::string> made;
        std::string uploadParent;
        for (const auto& call : engine->calls()) {
            if (call.name == "createFolderNoSync") {
                EXPECT_EQ(call.arguments[0], std::to_string(kUser));
                EXPECT_EQ(call.arguments[1], "1");
                made.push_back(call.arguments[2] + "/" + call.arguments[3]);
            }
            if (call.name == "uploadOffice") {
                EXPECT_EQ(call.arguments[0], kDocumentUtf8);
                EXPECT_EQ(call.arguments[2], kGroupUtf8);
                // Stays empty if uploadOffice was never called, which is what the case with the
                // failing folder expects.
                uploadParent = call.arguments[1];
            }
        }
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(uploadParent, c.uploadParent);
        const std::string config = readConfig();
        EXPECT_NE(config.find("OfficeVessaPathId=" + c.storedId + "\r\n"), std::string::npos) << config;
        // The line end is part of the search on purpose: for the root the stored path is a single
        // backslash, and without the line end any path starting with one would match.
        EXPECT_NE(config.find("OfficeVessaPath=" + c.storedPath + "\r\n"), std::string::npos) << config;
    }
}

TEST_F(DocplugWindows, ARefusedUploadClosesTheWindowWithItsCode) {
    engine->uploadResult = -9525;
    // No script is needed, as the refusal itself ends the window. The zero polls show that the
    // poller does not ask after a task that was never accepted.
    EXPECT_EQ(runProgress(L"\\Kept", 55, 0), -9525);
    EXPECT_EQ(engine->count("getTask"), 0);
}

// ---- the progress window: following the transfer ----

TEST_F(DocplugWindows, APausedTransferIsShownPausedAndGoesOnToSuccess) {
    const int result = runProgress(L"\\Kept", 55, 0, [&](DocplugProgressFrame& frame) {
        // The states used by these tests are 2 for running, 4 for done, 8 for paused and 16 for
        // failed, followed by the bytes done and the total.
        EXPECT_TRUE(engine->setTask(kGroupUtf8, 2, 0, 0));
        EXPECT_TRUE(pollShows([&] { return rowProgress() == 0; }));  // size 0 shows 0
        EXPECT_TRUE(engine->setTask(kGroupUtf8, 8, 333, 1000));
        EXPECT_TRUE(pollShows([&] { return frame.paused(); }));
        // The share is rounded down: 333 of 1000 is 33.3 and shows 33, and further down 999 of
        // 1000 shows 99, so the bar is not full before the last byte.
        EXPECT_EQ(rowProgress(), 33);
        EXPECT_EQ(rowStatus(), L"Paused");
        EXPECT_TRUE(ctl(L"DocplugProgressFrame_btn_cancl")->IsVisible());
        // It stays paused for as long as the client keeps it so, and nothing is deleted.
        EXPECT_TRUE(poll());
        EXPECT_TRUE(poll());
        EXPECT_TRUE(frame.paused());
        EXPECT_EQ(engine->count("delTask"), 0);
        EXPECT_TRUE(engine->setTask(kGroupUtf8, 2, 999, 1000));
        // Both conditions are waited for together, so the status read next belongs to the answer
        // that ended the pause.
        EXPECT_TRUE(pollShows([&] { return !frame.paused() && rowProgress() == 99; }));
        EXPECT_EQ(rowStatus(), L"");
        EXPECT_TRUE(engine->setTask(kGroupUtf8, 4, 1000, 1000));
        EXPECT_TRUE(pollShows([&] { return ctl(L"DocplugProgressFrame_item_operations")->IsVisible(); }));
        EXPECT_EQ(rowProgress(), 100);
        EXPECT_EQ(std::wstring(ctl(L"DocplugProgressFrame_item_stats")->GetText().GetData()), L"Uploaded");
        EXPECT_FALSE(ctl(L"DocplugProgressFrame_btn_cancl")->IsVisible());
        EXPECT_FALSE(ctl(L"DocplugProgressFrame_item_noticearea")->IsVisible());
        EXPECT_TRUE(finishDone());
    });
    EXPECT_EQ(result, 0);
    // The window deletes the finished task from the engine, once, and not while the transfer was
    // paused.
    EXPECT_EQ(engine->count("delTask"), 1);
    EXPECT_FALSE(engine->hasTask(kGroupUtf8));
}

struct EndCase {
    const char* name;
    std::function<void(OfficeEngine&)> end;
    int polls;  // how many polls the end takes
    int result;
    int deletes;
};

TEST_F(DocplugWindows, TheWindowEndsWithTheTransfersOutcome) {
    // A failure without a code becomes -1, because 0 would read as success. A task the engine no
    // longer knows counts as done, and there is nothing left to delete. An engine that stops
    // answering is given up on after five polls, and its task is not deleted.
    const EndCase cases[] = {
        {"failed with a code", [](OfficeEngine& e) { e.setTask(kGroupUtf8, 16, 5, 10, -5); }, 1, -5, 1},
        {"failed without a code", [](OfficeEngine& e) { e.setTask(kGroupUtf8, 16, 5, 10, 0); }, 1, -1, 1},
        {"left the tables", [](OfficeEngine& e) { e.forget(kGroupUtf8); }, 1, 0, 0},
        {"client stopped answering", [](OfficeEngine& e) { e.answering = false; }, 5, -1500, 0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<OfficeEngine>();
        service = std::make_unique<plugintest::FakeService>(engine);
        service->publish();
        const int result = runProgress(L"\\Kept", 55, 0, [&](DocplugProgressFrame&) {
            c.end(*engine);
            for (int i = 0; i < c.polls; ++i) EXPECT_TRUE(poll());
            // Only success passes through the done state and its timer; with the other outcomes
            // the window closes straight away.
            if (c.result == 0) {
                EXPECT_TRUE(finishDone());
            }
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(engine->count("delTask"), c.deletes);
    }
}

TEST_F(DocplugWindows, AnAnsweredPollRestoresTheBudgetOfFailedPolls) {
    const int result = runProgress(L"\\Kept", 55, 0, [&](DocplugProgressFrame& frame) {
        engine->answering = false;
        // The limit counts failed polls in a row. Four fail, one is answered, four more fail:
        // eight in all, yet the window must still be open. The poll after that is the fifth in a
        // row and ends it.
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(poll());
        engine->answering = true;
        EXPECT_TRUE(poll());
        engine->answering = false;
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(poll());
        // Handles whatever the last poll posted, so that a window closing too early would be
        // noticed by the two checks below.
        pump();
        EXPECT_TRUE(frame.polling());
        EXPECT_TRUE(IsWindow(frame.GetHWND()));
        EXPECT_TRUE(poll());
    });
    EXPECT_EQ(result, DocplugProgressFrame::kNotAnswering);
    // 4 + 1 + 4 + 1 polls, so none came after the limit was reached.
    EXPECT_EQ(engine->count("getTask"), 10);
}

TEST_F(DocplugWindows, CancelDeletesTheTaskAndForAComputerFolderResetsThePath) {
    // Both kinds walk the same path and make the same two folders, so the stored id is 701 either
    // way. Only the stored path differs: kind 1 puts it back to the default, kind 0 keeps
    // \PC\Disk.
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        engine = std::make_shared<OfficeEngine>();
        service = std::make_unique<plugintest::FakeService>(engine);
        service->publish();
        const int result = runProgress(L"\\PC\\Disk", -1, kind, [&](DocplugProgressFrame& frame) {
            EXPECT_TRUE(engine->setTask(kGroupUtf8, 2, 1, 10));
            EXPECT_TRUE(pollShows([&] { return rowProgress() == 10; }));
            EXPECT_TRUE(frame.polling());
            EXPECT_TRUE(click(L"DocplugProgressFrame_btn_cancl"));
        });
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(engine->hasTask(kGroupUtf8));
        // Fatal, because the next line takes the last recorded call and needs the list not to be
        // empty.
        ASSERT_EQ(engine->count("delTask"), 1);
        EXPECT_EQ(engine->calls().back().arguments[0], kGroupUtf8);
        const std::string config = readConfig();
        EXPECT_NE(config.find("OfficeVessaPathId=701\r\n"), std::string::npos) << config;
        EXPECT_NE(config.find(kind == 1 ? "OfficeVessaPath=\\Office\\PC\r\n" : "OfficeVessaPath=\\PC\\Disk\r\n"),
                  std::string::npos)
            << config;
    }
}

TEST_F(DocplugWindows, CloseStopsThePollerAndLeavesTheTransferRunning) {
    const int result = runProgress(L"\\Kept", 55, 0, [&](DocplugProgressFrame& frame) {
        EXPECT_TRUE(engine->setTask(kGroupUtf8, 2, 1, 10));
        EXPECT_TRUE(pollShows([&] { return rowProgress() == 10; }));
        EXPECT_TRUE(frame.polling());
        EXPECT_TRUE(click(L"DocplugProgressFrame_button_close"));
    });
    // Cancelling and finishing return 0 as well, so the result alone does not tell them apart;
    // whether the engine still has the task does.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(engine->hasTask(kGroupUtf8));  // closing is not cancelling
    // Three periods pass after the window has gone, enough for a poller still running to ask
    // again. The single call counted below is the one pollShows waited for.
    advance(3 * DocplugProgressFrame::kPollMs);
    pump();
    EXPECT_EQ(engine->count("getTask"), 1);  // the poller ended with the window
}

}  // namespace
}  // namespace docplugtest
