// The my-shares and my-links pages' recording stand-ins, for the main window's tests (the program
// and the page tests link the real pages): they record their making, their calls and their end.
#include <string>

#include "zivra/pages/mylinks/MyLinkMgr.h"
#include "zivra/pages/myshares/MyShareMgr.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/testkit/fakes/StandInPage.h"

namespace Vessa {

namespace {

using zivratest::pageInstance;
using zivratest::recordCall;
using zivratest::StandInPage;

class StandInMyShares : public StandInPage<MyShareMgr> {
public:
    using InterfaceType = MyShareMgr;
    explicit StandInMyShares(const char* name) : StandInPage(name) {}
    void initPage() override { recordCall("MyShareMgr::initPage"); }
    void reloadPage() override { recordCall("MyShareMgr::reloadPage"); }
    bool containsItem(const std::string& key) override {
        return zivratest::answerThumbnail("MyShareMgr", key);
    }
    void refreshList() override { record("refreshList"); }
};

class StandInMyLinks : public StandInPage<MyLinkMgr> {
public:
    using InterfaceType = MyLinkMgr;
    explicit StandInMyLinks(const char* name) : StandInPage(name) {}
    void initPage() override { recordCall("MyLinkMgr::initPage"); }
    void reloadPage() override { recordCall("MyLinkMgr::reloadPage"); }
};

}  // namespace

MyShareMgr* MyShareMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInMyShares>("MyShareMgr");
}

MyLinkMgr* MyLinkMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*, bool) {
    return pageInstance<StandInMyLinks>("MyLinkMgr");
}

}  // namespace Vessa
