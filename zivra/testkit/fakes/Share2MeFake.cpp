// The shared-with-me page's recording stand-in, for the main window's tests (the program and the
// page tests link the real page): it records the calls it gets and answers the navigation's
// questions as the test's script says.
#include <string>

#include "platform/text/Text.h"
#include "zivra/pages/sharedwithme/Share2MeMgr.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/testkit/fakes/StandInPage.h"

using zivratest::recordCall;
using zivratest::ShellScript;

namespace Vessa {

namespace {

using zivratest::number;
using zivratest::pageInstance;
using zivratest::StandInPage;

std::string text(const std::wstring& value) { return zplat::wideToUtf8(value); }

// Owner first, then folder: 7 and 42 give "7 42". Swapping them would change the entries that
// tests compare.
std::string ids(int64_t ownerId, int64_t folderId) {
    return std::to_string(ownerId) + " " + std::to_string(folderId);
}

// Whether the page shows that folder, as the script says; the question is recorded.
bool answerShowing(const std::string& page, int64_t ownerId, int64_t folderId) {
    // Recorded before the lookup, so a question answered with no still leaves its entry.
    recordCall(page + "::isShowingFolder " + ids(ownerId, folderId));
    const ShellScript& script = zivratest::shellScript();
    // find leaves the script unchanged when the page has no entry, and such a page counts as
    // showing nothing.
    auto shown = script.shownFolders.find(page);
    // The end check has to come first, as shown->second may not be read without an entry. Owner
    // and folder must both match: with 7 and 42 in the script, a question about 7 and 43 gets
    // false.
    return shown != script.shownFolders.end() && shown->second == std::make_pair(ownerId, folderId);
}

// The page name serves twice, as the prefix of the entry and as the value compared with
// thumbnailTaker. The script holds a single name there, so at most one page name matches at a
// time.
bool answerThumbnail(const std::string& page, const std::string& key) {
    recordCall(page + "::updateThumbnail " + key);
    return zivratest::shellScript().thumbnailTaker == page;
}

// Holds no state of its own: the answers come from the shared script or are fixed, so a test
// steers this page by changing the script and not the object.
class StandInShare2Me : public StandInPage<Share2MeMgr> {
public:
    using InterfaceType = Share2MeMgr;
    explicit StandInShare2Me(const char* name) : StandInPage(name) {}
    void initPage() override { recordCall("Share2MeMgr::initPage"); }
    void focusView() override { recordCall("Share2MeMgr::focusView"); }
    void reloadCurrentFolder() override { recordCall("Share2MeMgr::reloadCurrentFolder"); }
    bool isShowingFolder(int64_t ownerId, int64_t folderId) override {
        return answerShowing("Share2MeMgr", ownerId, folderId);
    }
    // The flag is an int on this page and is written as its number, so 2 appears as "2" and is not
    // reduced to 0 or 1.
    void refreshIfShowing(int64_t ownerId, int64_t folderId, int flag) override {
        recordCall("Share2MeMgr::refreshIfShowing " + ids(ownerId, folderId) + " " + std::to_string(flag));
    }
    bool updateThumbnail(const std::string& key) override { return answerThumbnail("Share2MeMgr", key); }
    // Always answers false, even for the folder the script names as shown, so the caller is told
    // that nothing was reset.
    bool resetIfShowingFolder(int64_t ownerId, int64_t folderId) override {
        recordCall("Share2MeMgr::resetIfShowingFolder " + ids(ownerId, folderId));
        return false;
    }
    void openShareRoot(int64_t first, int64_t second) override {
        record("openShareRoot " + number(first) + " " + number(second));
    }
    // The path ends the entry, after both numbers, and is converted to UTF-8 to fit the narrow log
    // text.
    void openShareFolder(int64_t first, int64_t second, const std::wstring& path) override {
        record("openShareFolder " + number(first) + " " + number(second) + " " + text(path));
    }
    void refreshList() override { record("refreshList"); }
};

}  // namespace

Share2MeMgr* Share2MeMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInShare2Me>("Share2MeMgr");
}

}  // namespace Vessa
