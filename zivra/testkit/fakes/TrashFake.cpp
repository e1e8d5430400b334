// The recycle-bin page's recording stand-in, for the main window's tests (the program and the
// page tests link the real page): it records its making, its opening and its end.
#include <string>

#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/testkit/fakes/ShellFakes.h"

namespace Vessa {

namespace {

class StandInTrash : public TrashFrame {
public:
    StandInTrash() { zivratest::recordCall("TrashFrame::getInstance"); }
    ~StandInTrash() override;
    void initPage(const TrashParam& param) override {
        zivratest::recordCall("TrashFrame::initPage " + std::to_string(param.ownerId) + " " + param.type + " " +
                              (param.operationsAllowed ? "1" : "0"));
    }
    void showHeader(const std::string&, const std::string&) override {}
    void executeFunc(const std::wstring&, DuiLib::TNotifyUI&) override {}
    void onTrashItemNotify(int64_t, const std::wstring&) override {}
    void refresh() override {}
    void onTrashTextNotify(const std::string&) override {}
    void onTrashAllDone() override {}
};

TrashFrame* instance = nullptr;

StandInTrash::~StandInTrash() {
    zivratest::recordCall("delete TrashFrame");
    if (instance == this) instance = nullptr;
}

}  // namespace

TrashFrame* TrashFrame::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    if (instance == nullptr) instance = new StandInTrash();
    return instance;
}

}  // namespace Vessa
