// The team-space page over a folder of 10 000 items in the real main window signed in to the test
// cloud: a page of 100 asked from the server and shown as rows, when the list is empty (the first
// page) and when it already holds the 9 900 rows before it (the last page, as the list asks for it
// at its end); building the same 100 rows from the same row skin into a bare list; and the same
// first page listed through the core alone, without rows (what of a page is the listing's). After
// the runs the program prints
//   ratio teamspace_last_page_vs_first: time of the last page / time of the first (goal at most 1.5)
//   ratio teamspace_page_vs_bare_rows: time of a shown page / time of the bare rows (goal at most 2)
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "cloudwire/model/PageParam.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "metastore/ProxyMgr.h"
#include "platform/dui/Dui.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/pages/teamspaces/tests/TeamSpacePageFixture.h"

namespace {

constexpr int kItems = 10000;
constexpr int kPage = 100;

class Session : public teamspacetest::TeamSpacePage {
public:
    void TestBody() override {}
    bool start() {
        SetUp();
        if (HasFailure()) return false;
        folder = makeFolder(teamspacetest::kTeamOne, 0, "Big");
        if (children(teamspacetest::kTeamOne, folder, kItems, "item ", 1, ".docx", 31, 500).size() != kItems)
            return false;
        openPage();
        openSpace(teamspacetest::kTeamOne);
        if (HasFailure()) return false;
        // Pages are timed as they come from the server, without the window a slow listing brings.
        page()->delay = 600000;
        page()->openTeamSpaceFolder(current().context, folder, L"");
        pump();
        records.clear();
        for (auto* row : itemsOf(fileRows())) records.push_back(row->getFileNode().fileInfo);
        return !HasFailure() && records.size() == static_cast<size_t>(kPage);
    }
    void end() { TearDown(); }

    // The folder shown again from its first page.
    size_t firstPage() {
        page()->refresh();
        return itemsOf(fileRows()).size();
    }
    // The list's request for the page after the rows it holds.
    size_t nextPage() {
        DuiLib::TNotifyUI near{};
        near.sType = L"nextPage";
        near.pSender = fileRows();
        near.wParam = 1000;
        near.lParam = 1000;
        page()->executeFunc(L"FilelistView_nextPage", near);
        return static_cast<size_t>(fileRows()->GetCount());
    }
    // The same first page through the core alone, as the page asks for it (no rows): what of a
    // page's time is the listing's.
    size_t coreListing() {
        ProxyMgr* proxy = ProxyMgr::getInstance(userContext());
        UserContext* space = current().context;
        if (proxy == nullptr || space == nullptr || space->getPathMgr() == nullptr) return 0;
        Path path = space->getPathMgr()->makePath();
        path.id = folder;
        PageParam p;
        p.offset = 0;
        p.limit = kPage;
        p.order.push_back(page()->order);
        std::list<FILE_DIR_INFO> items;
        int64_t total = 0;
        if (proxy->listPage(space, path, items, p, total, false) != 0) return 0;
        return items.size();
    }
    size_t shownRows() { return static_cast<size_t>(fileRows()->GetCount()); }
    // A page's rows built from the row skin into a list of no page, with their names; emptied after.
    int bareRows() {
        DuiLib::CListUI* list = bareList();
        for (const FILE_DIR_INFO& record : records) {
            DuiLib::CDialogBuilder builder;
            DuiLib::CControlUI* row =
                builder.Create(L"myTeamSpaceFileItem.xml", L"",
                               Vessa::DialogBuilderCallbackImpl::getInstance(), &mainManager());
            if (row == nullptr) return -1;
            if (auto* container = dynamic_cast<DuiLib::CContainerUI*>(row)) {
                if (DuiLib::CControlUI* name = container->FindSubControl(L"teamSpace_List_listName"))
                    name->SetText(record.name.c_str());
            }
            list->Add(row);
        }
        const int built = list->GetCount();
        list->RemoveAll();
        return built;
    }

    int64_t folder = 0;
    std::vector<FILE_DIR_INFO> records;

private:
    DuiLib::CListUI* bareList() {
        if (bare_ == nullptr) {
            bare_ = std::make_unique<DuiLib::CListUI>();
            bare_->SetManager(&mainManager(), nullptr, false);
        }
        return bare_.get();
    }
    std::unique_ptr<DuiLib::CListUI> bare_;
};

Session* session() {
    static Session* s = [] {
        auto* made = new Session();
        if (!made->start()) {
            delete made;
            return static_cast<Session*>(nullptr);
        }
        return made;
    }();
    return s;
}

void BM_FirstPage(benchmark::State& state) {
    Session* s = session();
    if (s == nullptr) return state.SkipWithError("no signed-in session");
    for (auto _ : state) {
        state.PauseTiming();
        s->firstPage();
        state.ResumeTiming();
        if (s->firstPage() != static_cast<size_t>(kPage))
            return state.SkipWithError("the first page was not shown");
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}

void BM_LastPage(benchmark::State& state) {
    Session* s = session();
    if (s == nullptr) return state.SkipWithError("no signed-in session");
    for (auto _ : state) {
        state.PauseTiming();
        s->firstPage();
        for (int shown = kPage; shown < kItems - kPage; shown += kPage) s->nextPage();
        if (s->shownRows() != static_cast<size_t>(kItems - kPage)) {
            state.ResumeTiming();
            return state.SkipWithError("the pages before the last were not shown");
        }
        state.ResumeTiming();
        if (s->nextPage() != static_cast<size_t>(kItems))
            return state.SkipWithError("the last page was not shown");
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}

void BM_BareRows(benchmark::State& state) {
    Session* s = session();
    if (s == nullptr) return state.SkipWithError("no signed-in session");
    for (auto _ : state) {
        if (s->bareRows() != kPage) return state.SkipWithError("the rows were not built");
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}

void BM_CoreListing(benchmark::State& state) {
    Session* s = session();
    if (s == nullptr) return state.SkipWithError("no signed-in session");
    for (auto _ : state) {
        if (s->coreListing() != static_cast<size_t>(kPage))
            return state.SkipWithError("the core did not list");
    }
    state.SetItemsProcessed(state.iterations() * kPage);
}

BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LastPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BareRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CoreListing)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int code = benchsupport::runWithRatios(argc, argv, [](const benchsupport::RatioReporter& reporter) {
        reporter.printRatio("ratio teamspace_last_page_vs_first: %.2f\n", "BM_LastPage", "BM_FirstPage");
        reporter.printRatio("ratio teamspace_page_vs_bare_rows: %.2f\n", "BM_FirstPage", "BM_BareRows");
    });
    if (Session* s = session()) s->end();
    return code;
}
