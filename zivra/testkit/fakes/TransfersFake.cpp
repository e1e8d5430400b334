// The transfer list page's recording stand-in, for the main window's own tests (the program and the
// page tests link the real page): it records its making, its end and what the main window hands it.
#include <list>
#include <string>

#include "cloudwire/model/FileItem.h"
#include "platform/text/Text.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/testkit/fakes/StandInPage.h"

namespace Vessa {

namespace {

using zivratest::number;
using zivratest::pageInstance;
using zivratest::recordCall;
using zivratest::StandInPage;
using zivratest::text;

// Holds no state of its own: a call becomes one string, its arguments in declared order with
// blanks between, and no answer depends on earlier calls.
class StandInTransfers : public StandInPage<TransTaskMgr> {
public:
    using InterfaceType = TransTaskMgr;
    explicit StandInTransfers(const char* name) : StandInPage(name) {}
    void initPage() override { recordCall("TransTaskMgr::initPage"); }
    int startDownload(const std::list<FILE_DIR_INFO>& items, const std::wstring& folder, NoticeMgr*,
                      bool flag) override {
        // The notice manager is not recorded. Folder D:\in, flag false and one item with id 5,
        // name a.txt, type 1 and size 20 give "TransTaskMgr::startDownload D:\in 0 5:a.txt:1:20";
        // with an empty list the string ends after the flag.
        std::string call = "TransTaskMgr::startDownload " + zplat::wideToUtf8(folder) + (flag ? " 1" : " 0");
        for (const FILE_DIR_INFO& item : items) {
            call += " " + std::to_string(item.id) + ":" + zplat::wideToUtf8(item.name) + ":" +
                    std::to_string(item.type) + ":" + std::to_string(item.size);
        }
        recordCall(call);
        // The answer is 0 whatever the list holds.
        return 0;
    }
    void onTaskStateChanged(const std::wstring& group, int state) override {
        record("onTaskStateChanged " + text(group) + " " + number(state));
    }
    void updateTaskItem(const std::wstring& group, int64_t done, int64_t total) override {
        record("updateTaskItem " + text(group) + " " + number(done) + " " + number(total));
    }
    void updateProgress(const std::wstring& group, int64_t size) override {
        record("updateProgress " + text(group) + " " + number(size));
    }
    void updateSpeeds(int64_t upload, int64_t download) override {
        record("updateSpeeds " + number(upload) + " " + number(download));
    }
    void wakeRefresh(int64_t value) override { record("wakeRefresh " + number(value)); }
    // Rows are unsigned 64-bit values, so they go straight to std::to_string; number() takes a
    // signed value and would show the upper half of the range as negative.
    void showTaskError(uint64_t row) override { record("showTaskError " + std::to_string(row)); }
    void deleteTaskItem(uint64_t row) override { record("deleteTaskItem " + std::to_string(row)); }
};

}  // namespace

TransTaskMgr* TransTaskMgr::getInstance(UserContext*, DuiLib::CPaintManagerUI*) {
    // Both arguments are ignored. Only the call that makes the page adds
    // "TransTaskMgr::getInstance" to the list; later calls return the same page silently.
    return pageInstance<StandInTransfers>("TransTaskMgr");
}

}  // namespace Vessa
