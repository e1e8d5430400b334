// The My Files page's recording stand-in, for the main window's tests (the program and the page
// tests link the real page): it records its making, the calls it gets and its end, and answers
// the navigation's questions as the test's script says.
#include <string>

#include "platform/text/Text.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/testkit/fakes/StandInPage.h"

namespace Vessa {

namespace {

using zivratest::answerShowing;
using zivratest::ids;
using zivratest::number;
using zivratest::recordCall;
using zivratest::StandInPage;

// Some methods write the "MyFileMgr::" prefix themselves through recordCall, others use the
// inherited record. Tests compare these entries as text, so a changed spelling or argument order
// breaks them.
class StandInMyFiles : public StandInPage<MyFileMgr> {
public:
    using InterfaceType = MyFileMgr;
    // The sharing flag is recorded at construction, as "MyFileMgr share 1" or "MyFileMgr share 0",
    // with a space where the method entries have "::".
    StandInMyFiles(const char* name, bool shareAllowed) : StandInPage(name) {
        recordCall(std::string("MyFileMgr share ") + (shareAllowed ? "1" : "0"));
    }
    void setMainWindow(HWND) override { recordCall("MyFileMgr::setMainWindow"); }
    void initPage() override { recordCall("MyFileMgr::initPage"); }
    void focusView() override { recordCall("MyFileMgr::focusView"); }
    void refresh() override { recordCall("MyFileMgr::refresh"); }
    // The name given here is also the key under which the script lists the shown folder.
    bool isShowingFolder(int64_t ownerId, int64_t folderId) override {
        return answerShowing("MyFileMgr", ownerId, folderId);
    }
    void refreshIfOpen(int64_t ownerId, int64_t folderId, bool flag) override {
        recordCall("MyFileMgr::refreshIfOpen " + ids(ownerId, folderId) + (flag ? " 1" : " 0"));
    }
    // The key is recorded whether or not the page takes the thumbnail. True is returned when the
    // script's thumbnailTaker is exactly "MyFileMgr", which lets a test choose the page that
    // claims it.
    bool onThumbnailReady(const std::string& key) override {
        recordCall("MyFileMgr::onThumbnailReady " + key);
        return zivratest::shellScript().thumbnailTaker == "MyFileMgr";
    }
    // Answers false whatever the ids, so the caller always hears that this page did not leave a
    // folder.
    bool leaveIfShowing(int64_t ownerId, int64_t folderId) override {
        recordCall("MyFileMgr::leaveIfShowing " + ids(ownerId, folderId));
        return false;
    }
    void refreshIfShowing(int64_t owner, int64_t folder, bool flag) override {
        record("refreshIfShowing " + number(owner) + " " + number(folder) + " " + (flag ? "1" : "0"));
    }
    // The free text comes last, after the two numbers, so spaces inside it cannot blur where the
    // ids end.
    void openFolderAndSelectItem(int64_t folder, int64_t item, const std::wstring& extraType) override {
        record("openFolderAndSelectItem " + number(folder) + " " + number(item) + " " +
               zplat::wideToUtf8(extraType));
    }
    void openFolderAndSelect(int64_t folder, const std::wstring& name) override {
        record("openFolderAndSelect " + number(folder) + " " + zplat::wideToUtf8(name));
    }
    void reloadPage() override { record("reloadPage"); }
};

}  // namespace

// Of the three arguments shareAllowed alone is passed on, and the constructor records it.
MyFileMgr* MyFileMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*, bool shareAllowed) {
    return zivratest::pageInstance<StandInMyFiles>("MyFileMgr", shareAllowed);
}

}  // namespace Vessa
