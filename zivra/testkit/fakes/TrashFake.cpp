// The recycle-bin page's recording stand-in, for the main window's tests (the program and the
// page tests link the real page): it records its making, its opening and its end.
#include <string>

#include "platform/text/Text.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/testkit/fakes/ShellFakes.h"

namespace Vessa {

namespace {

// Derives from the page directly rather than from StandInPage, so it records its own making and
// end and relies on the instance pointer below.
class StandInTrash : public TrashFrame {
public:
    StandInTrash() { zivratest::recordCall("TrashFrame::getInstance"); }
    // Defined after the instance pointer, which its body needs.
    ~StandInTrash() override;
    void initPage(const TrashParam& param) override {
        // Owner 7, type "x" and operations allowed give "TrashFrame::initPage 7 x 1".
        zivratest::recordCall("TrashFrame::initPage " + std::to_string(param.ownerId) + " " + param.type + " " +
                              (param.operationsAllowed ? "1" : "0"));
    }
    // Leaves no trace in the list, so a test cannot see this call there.
    void showHeader(const std::string&, const std::string&) override {}
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI&) override {
        zivratest::recordCall("TrashFrame::executeFunc " + zplat::wideToUtf8(key));
    }
    void onTrashItemNotify(int64_t id, const std::wstring& path) override {
        zivratest::recordCall("TrashFrame::onTrashItemNotify " + std::to_string(id) + " " + zplat::wideToUtf8(path));
    }
    void refresh() override { zivratest::recordCall("TrashFrame::refresh"); }
    void refreshList() override { zivratest::recordCall("TrashFrame::refreshList"); }
    void onTrashTextNotify(const std::string& ids) override { zivratest::recordCall("TrashFrame::onTrashTextNotify " + ids); }
    void onTrashAllDone() override { zivratest::recordCall("TrashFrame::onTrashAllDone"); }
};

TrashFrame* instance = nullptr;

StandInTrash::~StandInTrash() {
    zivratest::recordCall("delete TrashFrame");
    // Without this, getInstance would hand out the deleted page; with it, the next call makes a
    // new one.
    if (instance == this) instance = nullptr;
}

}  // namespace

TrashFrame* TrashFrame::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    // Recorded by the constructor, hence once for each page made and not for each call.
    if (instance == nullptr) instance = new StandInTrash();
    return instance;
}

}  // namespace Vessa
