#pragma once
// The fixture of the share caches' tests on the test cloud: alice signed in, her notifications in
// a window, and one cache object on her user folder, made when first asked and gone before the
// session goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/foundation/Utility.h"
#include "common/session/NotifyMgr.h"
#include "metastore/MsgListenerImpl.h"
#include "metastore/tests/support/ShareCloudSupport.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

namespace sharecloud {

template <typename Cache>
class ShareCacheTest : public sessiontest::SessionTest {
protected:
    // The cache's file name in the user folder.
    explicit ShareCacheTest(const char* dbFile) : dbFile_(dbFile) {}

    // The test cloud's list pages: ten entries, so that a few nodes make several pages.
    virtual int pageLimit() const { return 10; }

    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(cloud().reset(seed(pageLimit())));
        ASSERT_TRUE(signIn("alice"));
        first()->getNotifyMgr()->addNotifyWnd(window_.handle());
    }
    void TearDown() override {
        cache_.reset();
        SessionTest::TearDown();
    }
    std::wstring folder() { return MsgListenerImpl::userFolder(first()); }
    std::string dbPath() { return wstringToUtf8(folder() + L"\\" + utf8ToWString(dbFile_)); }
    Cache& cache() {
        if (!cache_) cache_.reset(new Cache(first(), folder()));
        return *cache_;
    }

    sessiontest::RecordingWindow window_{true};
    std::unique_ptr<Cache> cache_;

private:
    const char* dbFile_;
};

}  // namespace sharecloud
