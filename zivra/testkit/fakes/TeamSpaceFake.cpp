// The team-space page's recording stand-in, for the main window's own tests (the program and the
// page tests link the real page): it records what the shell asks of the page.
#include <string>
#include <utility>

#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "zivra/pages/teamspaces/TeamSpaceMgr.h"
#include "zivra/testkit/fakes/StandInPage.h"

namespace Vessa {

namespace {

using zivratest::answerShowing;
using zivratest::answerThumbnail;
using zivratest::ids;
using zivratest::number;
using zivratest::pageInstance;
using zivratest::recordCall;
using zivratest::StandInPage;
using zivratest::text;

// The base records the making, the end and executeFunc. The rest is recorded here, either with the
// full name written out or through record(), which puts name_ in front; both read
// "TeamSpaceMgr::..." because getInstance passes that name.
class StandInTeamSpaces : public StandInPage<TeamSpaceMgr> {
public:
    using InterfaceType = TeamSpaceMgr;
    explicit StandInTeamSpaces(const char* name) : StandInPage(name) {}
    void initPage() override { recordCall("TeamSpaceMgr::initPage"); }
    void focusView() override { recordCall("TeamSpaceMgr::focusView"); }
    void reloadCurrentView() override { recordCall("TeamSpaceMgr::reloadCurrentView"); }
    bool isShowingFolder(int64_t ownerId, int64_t folderId) override {
        // With {7, 42} scripted for "TeamSpaceMgr", only owner 7 with folder 42 gives true;
        // without an entry the answer is false.
        return answerShowing("TeamSpaceMgr", ownerId, folderId);
    }
    void reloadFolderIfShown(int64_t ownerId, int64_t folderId, bool flag) override {
        // The flag comes last as 1 or 0: (7, 42, true) is recorded as
        // "TeamSpaceMgr::reloadFolderIfShown 7 42 1".
        recordCall("TeamSpaceMgr::reloadFolderIfShown " + ids(ownerId, folderId) + (flag ? " 1" : " 0"));
    }
    bool updateThumbnail(const std::string& key) override { return answerThumbnail("TeamSpaceMgr", key); }
    bool resetIfShowingFolder(int64_t ownerId, int64_t folderId) override {
        recordCall("TeamSpaceMgr::resetIfShowingFolder " + ids(ownerId, folderId));
        // The answer does not look at shownFolders, so a script cannot change it.
        return false;
    }
    void refreshIfShowing(int64_t owner, int64_t folder, int flag) override {
        record("refreshIfShowing " + number(owner) + " " + number(folder) + " " + number(flag));
    }
    void showTeamSpaceList(int64_t id, int mode) override {
        record("showTeamSpaceList " + number(id) + " " + number(mode));
    }
    void setBusy(bool busy) override {
        record(std::string("setBusy ") + (busy ? "1" : "0"));
        // Kept so that isBusy gives back what was last set; it is false before the first call.
        busy_ = busy;
    }
    bool isBusy() override { return busy_; }
    void dispatchNotify(DuiLib::TNotifyUI& msg) override {
        // A notification without a sender is recorded with an empty name, which leaves two blanks
        // before the type.
        record("dispatchNotify " + text(msg.pSender != nullptr ? msg.pSender->GetName().GetData() : L"") +
               " " + text(msg.sType.GetData()));
    }
    void openTeamSpaceFolder(UserContext* space, int64_t folder, const std::wstring& name) override {
        // A null space is written as -1, so the folder and the name keep their places in the
        // string.
        record("openTeamSpaceFolder " + number(space != nullptr ? space->id.id : -1) + " " + number(folder) +
               " " + text(name));
    }
    void showTeamSpaceRoot() override { record("showTeamSpaceRoot"); }
    void refreshList() override { record("refreshList"); }

private:
    bool busy_ = false;
};

}  // namespace

TeamSpaceMgr* TeamSpaceMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    // The first call makes the page and later ones return the same object. Deleting it clears the
    // shared pointer, so the next call makes, and records, a new one.
    return pageInstance<StandInTeamSpaces>("TeamSpaceMgr");
}

}  // namespace Vessa
