// The my-shares list of 3 000 shares opened and scrolled to its end through the page (200 rows
// first, then 100 at each scroll to the end, each page listed from the my-shares cache on the
// page's worker, built from the shipped row skin and filled), beside the same listMyShare calls
// with the same rows built straight into a bare list. The page runs in a window of the page area's
// skin with the first context signed in to the test cloud; the cache is filled from the server
// once before the runs. After the runs the program prints
//   ratio myshares_open_scroll_3000_vs_direct: speed of the page / speed of the direct build
//   (the direct build's time over the page's time; goal at least 0.8)
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstdio>
#include <list>
#include <memory>

#include "bench/RatioReporter.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareLinkNode.h"
#include "metastore/ProxyMgr.h"
#include "platform/text/Text.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/myshares/MyShareMgrImpl.h"
#include "zivra/shell/tests/PagesTestSupport.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace {

constexpr int kShares = 3000;
constexpr int64_t kAlice = 1001;
constexpr int64_t kBob = 1002;

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

// The host of the page area: the program's own controls come from its control factory.
class PageHost : public zivratest::HostFrame {
public:
    using HostFrame::HostFrame;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override {
        return Vessa::DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
    }
};

class Session : public zivratest::SignedInWindowTest {
public:
    void TestBody() override {}
    bool start() {
        SetUp();
        if (HasFailure() || !shelltest::recordSignedInUser(userContext())) return failed("no signed-in user");
        if (!makeShares()) return failed("the shares could not be made");
        // The main window's skin with the page area loaded into its page as the main window loads
        // it, and a bare list below the page's views for the direct build.
        host = std::make_unique<PageHost>(L"mainFrame.xml");
        if (!host->open()) return failed("the window did not open");
        auto* pages = dynamic_cast<DuiLib::CTabLayoutUI*>(host->find(L"tb_listView"));
        auto* area = pages != nullptr ? dynamic_cast<DuiLib::CContainerUI*>(pages->GetItemAt(3)) : nullptr;
        if (area == nullptr) return failed("no page area");
        DuiLib::CDialogBuilder builder;
        builder.Create(L"mainFrame_myShare.xml", nullptr, Vessa::DialogBuilderCallbackImpl::getInstance(),
                       &host->manager(), area);
        // Beside the page's own views, shown as they are.
        bare = new Vessa::CCustomListUI();
        area->Add(bare);
        pages->SelectItem(3);
        page = new Vessa::MyShareMgrImpl(userContext(), &host->manager());
        // The cache filled from the server once: the runs read it.
        std::list<MyShareNode> out;
        PageParam first;
        first.limit = 1;
        int64_t total = 0;
        ProxyMgr::getInstance(userContext())->listMyShare("", out, first, total, true);
        if (total != kShares) {
            std::fprintf(stderr, "MySharesBench: %lld shares listed\n", static_cast<long long>(total));
            return failed("the cache was not filled");
        }
        return true;
    }
    static bool failed(const char* why) {
        std::fprintf(stderr, "MySharesBench: %s\n", why);
        return false;
    }
    bool makeShares() {
        Json::Value nodes(Json::objectValue);
        nodes["ownerId"] = static_cast<Json::Int64>(kAlice);
        nodes["parent"] = 0;
        nodes["count"] = kShares;
        nodes["prefix"] = "share-";
        nodes["type"] = 1;
        const testcloud::HttpResult made = cloud().request("POST", "/__control/nodes", compact(nodes));
        if (made.status != 200 || made.json()["ids"].size() != kShares) return failed(made.body.c_str());
        Json::Value share(Json::objectValue);
        share["sharedUser"]["id"] = static_cast<Json::Int64>(kBob);
        share["sharedUser"]["type"] = "user";
        share["roleName"] = "viewer";
        const std::string body = compact(share);
        const Json::Value ids = made.json()["ids"];
        for (const Json::Value& id : ids) {
            const testcloud::HttpResult reply = cloud().request(
                "PUT", "/ufm/api/v2/shareships/1001/" + std::to_string(id.asInt64()), body, cloudToken());
            if (reply.status / 100 != 2) return failed(reply.body.c_str());
        }
        return true;
    }
    void end() {
        delete page;
        delete ProxyMgr::getInstance(userContext());
        host.reset();
        TearDown();
    }
    // Opened, then scrolled to the end until everything is shown; the rows.
    int openAndScroll() {
        page->initPage();
        auto* list = host->find(L"myShare_ListShare");
        DuiLib::TNotifyUI atEnd{};
        atEnd.sType = L"nextPage";
        atEnd.pSender = list;
        atEnd.wParam = 1000;
        atEnd.lParam = 1000;
        for (int i = 0; i < kShares / 100; ++i) page->executeFunc(L"ListShare_nextPage", atEnd);
        return static_cast<DuiLib::CContainerUI*>(list)->GetCount();
    }
    // The same requests, the same rows, into the bare list.
    int buildDirectly() {
        bare->RemoveAll();
        ProxyMgr* proxy = ProxyMgr::getInstance(userContext());
        PageParam request;
        request.offset = 0;
        request.limit = 200;
        int64_t total = 0;
        while (true) {
            std::list<MyShareNode> out;
            proxy->listMyShare("", out, request, total, false);
            for (const MyShareNode& node : out) {
                DuiLib::CDialogBuilder builder;
                auto* row = dynamic_cast<Vessa::CMyShareElementUI*>(
                    builder.Create(L"myshareShareListItem.xml", L"",
                                   Vessa::DialogBuilderCallbackImpl::getInstance(), &host->manager()));
                if (row == nullptr) return -1;
                row->setShareNode(node);
                row->fillListItem(true);
                bare->Add(row);
            }
            request.offset += request.limit;
            request.limit = 100;
            if (request.offset >= total) break;
        }
        return bare->GetCount();
    }

    std::unique_ptr<PageHost> host;
    Vessa::MyShareMgrImpl* page = nullptr;
    Vessa::CCustomListUI* bare = nullptr;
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

void BM_PageOpenAndScroll(benchmark::State& state) {
    Session* s = session();
    if (s == nullptr) return state.SkipWithError("no signed-in session with the shares");
    for (auto _ : state) {
        if (s->openAndScroll() != kShares) return state.SkipWithError("not every share was listed");
    }
    state.SetItemsProcessed(state.iterations() * kShares);
}

void BM_DirectRows(benchmark::State& state) {
    Session* s = session();
    if (s == nullptr) return state.SkipWithError("no signed-in session with the shares");
    for (auto _ : state) {
        if (s->buildDirectly() != kShares) return state.SkipWithError("the cache did not answer");
    }
    state.SetItemsProcessed(state.iterations() * kShares);
}

BENCHMARK(BM_PageOpenAndScroll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DirectRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int code = benchsupport::runWithRatios(argc, argv, [](const benchsupport::RatioReporter& reporter) {
        reporter.printRatio("ratio myshares_open_scroll_3000_vs_direct: %.2f\n", "BM_DirectRows",
                            "BM_PageOpenAndScroll");
    });
    if (Session* s = session()) s->end();
    return code;
}
