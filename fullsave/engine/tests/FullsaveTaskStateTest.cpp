// The state record's texts are replaced by the upload side while the panel reads them on other
// threads: every read is one whole value that was written, never a mix.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fullsave/engine/FullsaveTaskState.h"

namespace {

TEST(FullsaveTaskState, ReadersSeeWholeTextsWhileAWriterReplacesThem) {
    FullsaveTaskState state;
    const std::wstring shortText = L"C:\\a.txt";
    const std::wstring longText(4096, L'x');
    state.cur_item = shortText;
    std::atomic<bool> done{false};
    std::atomic<long> torn{0}, reads{0};
    std::thread reader([&] {
        while (!done) {
            const std::wstring seen = state.cur_item;
            if (seen != shortText && seen != longText) ++torn;
            ++reads;
        }
    });
    for (int i = 0; i < 20000; ++i) state.cur_item = (i % 2) ? longText : shortText;
    // The reader must have overlapped the writes at least a little.
    while (reads < 1000) std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(0, torn.load());
}

TEST(FullsaveTaskState, ACopyOfTheRecordCarriesItsTexts) {
    FullsaveTaskState state;
    state.root_name = L"MY-PC";
    state.cur_item = std::wstring(L"C:\\f");
    state.total_cnt = 4;
    FullsaveTaskState copy = state;
    state.cur_item.clear();
    EXPECT_EQ(L"MY-PC", copy.root_name.str());
    EXPECT_EQ(std::wstring(L"C:\\f"), copy.cur_item);
    EXPECT_TRUE(state.cur_item.empty());
    EXPECT_EQ(4, copy.total_cnt);
}

}  // namespace
