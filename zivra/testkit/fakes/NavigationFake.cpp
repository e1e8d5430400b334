// Recording stand-ins of the left navigation and the message centre, for the main window's own
// tests: they assert what the main window hands on, so the navigation records its calls and
// switches the page area as the real one does, and the message centre records its calls. The
// program and the navigation's own tests link the real ones (zivra_shell_navigation).
#include <string>

#include "platform/text/Text.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/MsgFrame.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/testkit/fakes/StandInPage.h"

using zivratest::recordCall;

namespace Vessa {

namespace {

using zivratest::number;
using zivratest::pageInstance;
using zivratest::StandInPage;

class StandInLeftRegion : public StandInPage<LeftRegionMgr> {
public:
    using InterfaceType = LeftRegionMgr;
    StandInLeftRegion(const char* name, DuiLib::CPaintManagerUI* manager) : StandInPage(name), manager_(manager) {}
    // Shows the page in the main window's page area, as the navigation does.
    void selectPage(int page) override {
        recordCall("LeftRegionMgr::selectPage " + std::to_string(page));
        show(page);
    }
    // An option of the navigation shows its page (the pages themselves are empty here).
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& msg) override {
        StandInPage::executeFunc(key, msg);
        static const wchar_t* const options[] = {L"myFile",    L"myLink",        L"share2Me",
                                                 L"myShare",   L"teamSpace",     L"transfersList",
                                                 L"trashFrame", L"backup",       L"other"};
        // An option that was switched off (another one took its place) selects nothing.
        auto* option = msg.pSender != nullptr
                           ? static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(L"Option"))
                           : nullptr;
        if (option != nullptr && !option->IsSelected()) return;
        for (int page = 0; page < 9; ++page) {
            if (key == std::wstring(options[page]) + L"_selectchanged") show(page);
        }
    }
    int getCurrentPage() override { return current_; }
    void selectLeftOption(int page) override {
        record("selectLeftOption " + number(page));
        show(page);
    }
    void postRefresh(int kind, int64_t owner, int64_t folder) override {
        record("postRefresh " + number(kind) + " " + number(owner) + " " + number(folder));
    }
    void refreshShownFolder(int64_t owner, int64_t folder) override {
        record("refreshShownFolder " + number(owner) + " " + number(folder));
    }
    void updateThumbnail(const std::string& key) override { record("updateThumbnail " + key); }
    bool isPageOpen(int page) override { return (opened_ & (1u << page)) != 0; }
    void setPaused(bool paused) override {
        record(std::string("setPaused ") + (paused ? "1" : "0"));
        paused_ = paused;
    }
    bool isPaused() override { return paused_; }
    void onFolderGone(int64_t owner, int64_t folder) override {
        record("onFolderGone " + number(owner) + " " + number(folder));
    }

private:
    void show(int page) {
        if (page < 0 || page > 8) return;
        current_ = page;
        opened_ |= 1u << page;
        if (auto* pages = static_cast<DuiLib::CTabLayoutUI*>(manager_->FindControl(L"tb_listView")))
            pages->SelectItem(page);
        // The page area comes back from the message centre.
        DuiLib::CControlUI* area = manager_->FindControl(L"mainFrame");
        DuiLib::CControlUI* centre = manager_->FindControl(L"msgFrame");
        if (area != nullptr && centre != nullptr) {
            area->SetVisible(true);
            centre->SetVisible(false);
        }
    }
    DuiLib::CPaintManagerUI* manager_;
    int current_ = 0;
    bool paused_ = false;
    unsigned opened_ = 0;
};

class StandInMessages : public StandInPage<MsgFrame> {
public:
    using InterfaceType = MsgFrame;
    explicit StandInMessages(const char* name) : StandInPage(name) {}
    void initPage() override { record("initPage"); }
    void reloadPage() override { record("reloadPage"); }
    void refreshToTop() override { record("refreshToTop"); }
};

}  // namespace

LeftRegionMgr* LeftRegionMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI* paintManager) {
    return pageInstance<StandInLeftRegion>("LeftRegionMgr", paintManager);
}

MsgFrame* MsgFrame::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    return pageInstance<StandInMessages>("MsgFrame");
}

}  // namespace Vessa
