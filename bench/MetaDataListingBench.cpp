// How a refresh of the metadata cache reads one listing page of 10 000 entries: the REST client's
// reader turns the reply text into the records of a page kept from the pages before, then each
// becomes a FILE_DIR_INFO, as RestFolder does for every page. Beside it, RapidJSON's SAX reader over the same text with a handler that touches
// every value: the speed of reading that text at all.
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <rapidjson/reader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/FileItemPage.h"
#include "common/resources/RestFolder.h"

namespace {

constexpr int kEntries = 10000;

// A page as the file service sends it: folders first, then files, with every member of a node.
std::string listingText() {
    Json::Value page(Json::objectValue);
    page["totalCount"] = kEntries;
    page["offset"] = 0;
    page["limit"] = kEntries;
    Json::Value folders(Json::arrayValue), files(Json::arrayValue);
    for (int i = 0; i < kEntries; ++i) {
        Json::Value n(Json::objectValue);
        const bool folder = i < kEntries / 10;
        n["id"] = static_cast<Json::Int64>(100000 + i);
        n["type"] = folder ? 0 : 1;
        n["name"] = (folder ? "folder " : "document ") + std::to_string(i) + (folder ? "" : ".docx");
        n["description"] = "";
        n["parent"] = 4711;
        n["ownedBy"] = 1001;
        n["createdBy"] = 1001;
        n["modifiedBy"] = 1002;
        n["size"] = static_cast<Json::Int64>(folder ? 0 : 1000 + 37 * i);
        n["status"] = 0;
        n["createdAt"] = static_cast<Json::Int64>(1700000000000LL + i);
        n["modifiedAt"] = static_cast<Json::Int64>(1700000500000LL + i);
        n["contentCreatedAt"] = static_cast<Json::Int64>(1700000000000LL + i);
        n["contentModifiedAt"] = static_cast<Json::Int64>(1700000500000LL + i);
        n["isShare"] = i % 7 == 0;
        n["isSharelink"] = i % 11 == 0;
        n["isSync"] = false;
        n["isEncrypt"] = false;
        n["menderName"] = "Bob";
        if (!folder) {
            n["objectId"] = "0123456789abcdef0123456789abcdef" + std::to_string(i);
            n["versions"] = 1 + i % 5;
            n["sha1"] = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
        }
        (folder ? folders : files).append(n);
    }
    page["folders"] = folders;
    page["files"] = files;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, page);
}

const std::string& text() {
    static const std::string listing = listingText();
    return listing;
}

void BM_RefreshReadsAPage(benchmark::State& state) {
    // The reply as the transport leaves it: the text and a closing zero in a block of its own.
    DATA_BUFFER_STRU reply;
    reply.data = static_cast<unsigned char*>(std::malloc(text().size() + 1));
    if (!reply.data) {
        state.SkipWithError("no buffer");
        return;
    }
    std::memcpy(reply.data, text().c_str(), text().size() + 1);
    reply.size = static_cast<int64_t>(text().size() + 1);
    reply.length = static_cast<int64_t>(text().size());
    reply.release = std::free;
    // The page RestFolder keeps from one page to the next, with the room the REST client reserves
    // from the page's limit.
    FileItemPage page;
    page.reserve(kEntries);
    for (auto _ : state) {
        int64_t total = 0;
        const int result = JsonParser::parseListFolderResult(reply, page, total);
        std::list<FILE_DIR_INFO> listing;
        appendFileDirInfos(listing, page);
        if (result != 0 || listing.size() != static_cast<size_t>(kEntries)) state.SkipWithError("not read");
        benchmark::DoNotOptimize(listing);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

// Touches every value: numbers and booleans are summed, strings and keys measured.
struct TouchEveryValue : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TouchEveryValue> {
    uint64_t sum = 0;
    bool Null() { return ++sum; }
    bool Bool(bool b) { return (sum += b ? 1 : 2); }
    bool Int(int i) { return (sum += static_cast<uint64_t>(i)) || true; }
    bool Uint(unsigned u) { return (sum += u) || true; }
    bool Int64(int64_t i) { return (sum += static_cast<uint64_t>(i)) || true; }
    bool Uint64(uint64_t u) { return (sum += u) || true; }
    bool Double(double d) { return (sum += static_cast<uint64_t>(d)) || true; }
    bool String(const char*, rapidjson::SizeType length, bool) { return (sum += length) || true; }
    bool Key(const char*, rapidjson::SizeType length, bool) { return (sum += length) || true; }
    bool StartObject() { return true; }
    bool EndObject(rapidjson::SizeType) { return true; }
    bool StartArray() { return true; }
    bool EndArray(rapidjson::SizeType) { return true; }
};

void BM_SaxReaderTouchesEveryValue(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text().c_str());
        TouchEveryValue handler;
        if (reader.Parse(stream, handler).IsError()) state.SkipWithError("not read");
        benchmark::DoNotOptimize(handler.sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text().size()));
}

BENCHMARK(BM_RefreshReadsAPage)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_SaxReaderTouchesEveryValue)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchsupport::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Speed is the inverse of time: ours relative to the SAX reader.
    if (!reporter.printRatio("ratio listing_page_read_speed_vs_sax: %.2f\n",
                             "BM_SaxReaderTouchesEveryValue", "BM_RefreshReadsAPage"))
        std::printf("ratio listing_page_read_speed_vs_sax: 0\n");
    return 0;
}
