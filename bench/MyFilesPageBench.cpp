// A folder of 10 000 children opened on the My Files page and scrolled to its end (each page read
// through the data facade, its rows built from the shipped row skin, filled and appended to the
// list), beside the same ProxyMgr::listPage calls with the same rows built straight into a bare
// list. The page runs over its skin built into the main window's skin (in a window of the
// program's kind), with the first context signed in to the test cloud; both read the folder from
// the metadata cache, filled once before the runs. After the runs the program prints
//   ratio myfiles_open_scroll_10000_vs_direct: speed of the page / speed of the bare rows
//   (the bare rows' time over the page's time; goal at least 0.8)
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <list>
#include <memory>

#include "bench/RatioReporter.h"
#include "bench/SignedInSession.h"
#include "cloudwire/model/PageParam.h"
#include "common/resources/Path.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "metastore/ProxyMgr.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/MyFilesRows.h"
#include "zivra/pages/myfiles/MyFileMgrImpl.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

constexpr int kChildren = 10000;
constexpr int kPage = 100;

class Session : public zivratest::SignedInWindowTest {
public:
    void TestBody() override {}
    bool start() {
        SetUp();
        if (HasFailure()) return false;
        useOwnSettingsFile();
        if (HasFailure()) return false;
        // The main window's skin (its fonts, its page area) with the My Files page built into it.
        host = std::make_unique<zivratest::HostFrame>(L"mainFrame.xml");
        if (!host->open()) return false;
        auto* area = static_cast<DuiLib::CContainerUI*>(host->find(L"page_myFile"));
        if (area == nullptr) return false;
        DuiLib::CDialogBuilder builder;
        if (builder.Create(L"mainFrame_myFile.xml", nullptr, Vessa::DialogBuilderCallbackImpl::getInstance(),
                           &host->manager(), area) == nullptr)
            return false;
        folder = seedFolder();
        if (folder <= 0) return false;
        page = dynamic_cast<Vessa::MyFileMgrImpl*>(
            Vessa::MyFileMgr::getInstance(userContext(), &host->manager(), true));
        if (page == nullptr) return false;
        // The first opening reads 10 000 items from the server: the page waits for it without the
        // busy window, which the measured openings (from the cache) never reach either.
        page->delayLoading = 600000;
        page->initPage();
        // The first opening fetches the folder into the cache; the runs read it from there.
        return openAndScroll() == kChildren;
    }
    void end() {
        delete page;
        bare.reset();
        delete ProxyMgr::getInstance(userContext());
        host.reset();
        TearDown();
    }
    int64_t seedFolder() {
        Json::Value body(Json::objectValue);
        body["name"] = "bench";
        body["parent"] = 0;
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        const testcloud::HttpResult made = cloud().request("POST", "/ufm/api/v2/folders/1001/",
                                                           Json::writeString(writer, body), cloudToken());
        if (made.status != 201) return 0;
        const int64_t id = made.json()["id"].asInt64();
        Json::Value seed(Json::objectValue);
        seed["ownerId"] = 1001;
        seed["parent"] = static_cast<Json::Int64>(id);
        seed["count"] = kChildren;
        seed["prefix"] = "item-";
        seed["suffix"] = ".txt";
        seed["type"] = 1;
        seed["size"] = 2048;
        return cloud().request("POST", "/__control/nodes", Json::writeString(writer, seed)).status == 200 ? id
                                                                                                          : 0;
    }
    // The folder opened on the page, then the list's requests for more until it is all shown.
    int openAndScroll() {
        page->openFolderAndSelect(folder, L"");
        auto* list = dynamic_cast<Vessa::CCustomListUI*>(host->find(L"myFile_listView"));
        if (list == nullptr) return -1;
        DuiLib::TNotifyUI near{};
        near.sType = L"nextPage";
        near.pSender = list;
        near.wParam = 1000;
        near.lParam = 1000;
        for (int i = 0; i < kChildren / kPage; ++i) page->executeFunc(L"listView_nextPage", near);
        return list->GetCount();
    }
    // The same pages through the facade, the same rows into a list of their own.
    int directRows() {
        bare = std::make_unique<Vessa::CCustomListUI>();
        ProxyMgr* proxy = ProxyMgr::getInstance(userContext());
        Path path = userContext()->getPathMgr()->makePath();
        path.id = folder;
        Vessa::UserSettingsFill settings;
        for (int offset = 0; offset < kChildren; offset += kPage) {
            PageParam p;
            p.offset = offset;
            p.limit = kPage;
            p.order.emplace_back("name", "ASC");
            std::list<FILE_DIR_INFO> out;
            int64_t total = 0;
            if (proxy->listPage(userContext(), path, out, p, total, false) != 0) return -1;
            for (const FILE_DIR_INFO& record : out) {
                DuiLib::CDialogBuilder builder;
                auto* row = dynamic_cast<Vessa::MyFilesListContainerElement*>(
                    builder.Create(L"myFileListItem.xml", L"",
                                   Vessa::DialogBuilderCallbackImpl::getInstance(), &host->manager()));
                if (row == nullptr) return -1;
                row->setFileNode(record, userContext());
                row->fillListItem(true);
                bare->Add(row);
            }
        }
        return bare->GetCount();
    }

    std::unique_ptr<zivratest::HostFrame> host;
    std::unique_ptr<Vessa::CCustomListUI> bare;
    Vessa::MyFileMgrImpl* page = nullptr;
    int64_t folder = 0;
};

void BM_PageOpenScroll(benchmark::State& state) {
    Session* s = benchsupport::sessionOrSkip<Session>(state);
    if (s == nullptr) return;
    for (auto _ : state) {
        if (s->openAndScroll() != kChildren) return state.SkipWithError("not every row was shown");
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}

void BM_DirectRows(benchmark::State& state) {
    Session* s = benchsupport::sessionOrSkip<Session>(state);
    if (s == nullptr) return;
    for (auto _ : state) {
        if (s->directRows() != kChildren) return state.SkipWithError("the facade did not answer");
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
}

BENCHMARK(BM_PageOpenScroll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DirectRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runSignedIn<Session>(argc, argv, [](const benchsupport::RatioReporter& reporter) {
        reporter.printRatio("ratio myfiles_open_scroll_10000_vs_direct: %.2f\n", "BM_DirectRows",
                            "BM_PageOpenScroll");
    });
}
