// Paging through 10 000 messages in the message centre, 100 a page (each page read from the
// message cache, built into rows from the shipped row skin and filled), beside reading the same
// pages from the cache alone. The centre runs in a window of the main window's skin with the
// first context signed in to the test cloud; the messages are read ones, so no read update goes
// to the server. After the runs the program prints
//   ratio message_pages_vs_cache_reads: speed of the paging / speed of the cache reads
//   (the cache reads' time over the paging's time; goal at least 0.3)
#include <benchmark/benchmark.h>

#include <list>
#include <memory>

#include "bench/RatioReporter.h"
#include "bench/SignedInSession.h"
#include "cloudwire/model/MsgNode.h"
#include "cloudwire/model/PageParam.h"
#include "metastore/CacheMsgInfo.h"
#include "metastore/MsgListener.h"
#include "metastore/ProxyMgr.h"
#include "zivra/shell/MsgFrame.h"
#include "zivra/shell/tests/PagesTestSupport.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace {

constexpr int kMessages = 10000;
constexpr int kPage = 100;

class Session : public zivratest::SignedInWindowTest {
public:
    void TestBody() override {}
    bool start() {
        SetUp();
        if (HasFailure() || !shelltest::recordSignedInUser(userContext())) return false;
        host = std::make_unique<zivratest::HostFrame>(L"mainFrame.xml");
        if (!host->open()) return false;
        std::list<MsgNode> messages;
        for (int id = 1; id <= kMessages; ++id) {
            MsgNode m;
            m.id = id;
            // Every type but the system messages, of which the cache keeps only the newest three.
            static const MsgType types[] = {MSG_TYPE_SHARE,
                                            MSG_TYPE_DELETE_SHARE,
                                            MSG_TYPE_TEAMSPACE_UPLOAD,
                                            MSG_TYPE_TEAMSPACE_ADD_MEMBER,
                                            MSG_TYPE_GROUP_ADD_MEMBER,
                                            MSG_TYPE_TEAMSPACE_ROLE_UPDATE,
                                            MSG_TYPE_NODE_RENAME,
                                            MSG_TYPE_NODE_ACL_UPDATE,
                                            MSG_TYPE_NODE_UPDATE};
            m.type = types[id % (sizeof types / sizeof types[0])];
            m.status = MSG_STATUS_READ;
            m.createdAt = 1700000000 + id;
            m.providerName = "Sender " + std::to_string(id % 97);
            m.params.nodeName = "report-" + std::to_string(id) + ".docx";
            m.params.teamSpaceName = "Team " + std::to_string(id % 13);
            m.params.groupName = "Group";
            m.params.title = "Notice";
            messages.push_back(m);
        }
        if (MsgListener::getInstance(userContext())->getCacheMsgInfo()->replaceMsg(messages) != 0)
            return false;
        page = Vessa::MsgFrame::getInstance(userContext(), &host->manager());
        return page != nullptr;
    }
    void end() {
        delete page;
        delete ProxyMgr::getInstance(userContext());
        host.reset();
        TearDown();
    }
    // The first page, then the list's requests for more until everything is shown; the rows.
    int pageThrough() {
        page->initPage();
        auto* list = static_cast<DuiLib::CListUI*>(host->manager().FindControl(L"msgFrame_listView"));
        DuiLib::TNotifyUI near{};
        near.sType = L"nextPage";
        near.pSender = list;
        near.wParam = 1000;
        near.lParam = 1000;
        for (int i = 0; i < kMessages / kPage; ++i) page->executeFunc(L"listView_nextPage", near);
        return list->GetCount();
    }
    // The same pages from the cache alone; the messages read.
    int readPages() {
        ProxyMgr* proxy = ProxyMgr::getInstance(userContext());
        int read = 0;
        for (int offset = 0; offset < kMessages; offset += kPage) {
            PageParam p;
            p.offset = offset;
            p.limit = kPage;
            std::list<MsgNode> out;
            int64_t total = 0;
            if (proxy->getMsg(p, out, total, 0) != 0) return -1;
            read += static_cast<int>(out.size());
        }
        return read;
    }

    std::unique_ptr<zivratest::HostFrame> host;
    Vessa::MsgFrame* page = nullptr;
};

void BM_MessagePages(benchmark::State& state) {
    Session* s = benchsupport::sessionOrSkip<Session>(state);
    if (s == nullptr) return;
    for (auto _ : state) {
        if (s->pageThrough() < kMessages - kPage) return state.SkipWithError("not every page was shown");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_CacheReads(benchmark::State& state) {
    Session* s = benchsupport::sessionOrSkip<Session>(state);
    if (s == nullptr) return;
    for (auto _ : state) {
        if (s->readPages() < kMessages - kPage) return state.SkipWithError("the cache did not answer");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

BENCHMARK(BM_MessagePages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CacheReads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runSignedIn<Session>(argc, argv, [](const benchsupport::RatioReporter& reporter) {
        reporter.printRatio("ratio message_pages_vs_cache_reads: %.2f\n", "BM_CacheReads", "BM_MessagePages");
    });
}
