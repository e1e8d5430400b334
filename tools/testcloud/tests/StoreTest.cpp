// The store's promise to requests served at once: a span reads one snapshot, changes whole or
// not at all, readers never wait for a writer, writers never lose each other's changes, and a
// reading request is stopped before its first change.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/testcloud/Statement.h"
#include "tools/testcloud/Store.h"

namespace testcloud {
namespace {

using Access = Store::Access;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zivra-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        store_ = std::make_unique<Store>(folder_ + "/cloud.db");
    }
    void TearDown() override {
        store_.reset();
        std::filesystem::remove_all(folder_);
    }

    Store& store() { return *store_; }
    void reopen() {
        store_.reset();
        store_ = std::make_unique<Store>(folder_ + "/cloud.db");
    }

    int64_t countOf(const std::string& name) {
        Store::Request request(store(), Access::kRead);
        Statement q(store().db(), "SELECT COUNT(*) FROM counters WHERE name = ?");
        q.bind(1, name).step();
        return q.integer(0);
    }

    int64_t valueOf(const std::string& name) {
        Store::Request request(store(), Access::kRead);
        Statement q(store().db(), "SELECT value FROM counters WHERE name = ?");
        q.bind(1, name);
        return q.step() ? q.integer(0) : -1;
    }

    void put(const std::string& name, int64_t value) {
        Statement q(store().db(), "REPLACE INTO counters(name, value) VALUES(?, ?)");
        q.bind(1, name).bind(2, value).run();
    }

private:
    std::string folder_;
    std::unique_ptr<Store> store_;
};

// Two threads taking turns: each step waits until the other has reached the step before it.
class Turns {
public:
    void reach(int step) {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait(hold, [&] { return step_ == step - 1; });
        step_ = step;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int step_ = 0;
};

TEST_F(StoreTest, AReadingSpanSeesOneSnapshotAndDoesNotWaitForAWriter) {
    {
        Store::Request request(store(), Access::kWrite);
        put("a", 1);
    }
    Turns turns;
    std::thread writer([&] {
        Store::Request request(store(), Access::kWrite);
        turns.reach(2);
        {
            auto span = store().lock();
            put("a", 2);
            put("b", 1);
            turns.reach(4);  // the reader reads while this change is open
            turns.reach(6);
        }
        turns.reach(7);
    });
    {
        Store::Request request(store(), Access::kRead);
        auto span = store().lock();
        Statement q(store().db(), "SELECT value FROM counters WHERE name = 'a'");
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.integer(0), 1);
        q.reset();
        turns.reach(1);
        turns.reach(3);  // a change is open: reading goes on at once and sees none of it
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.integer(0), 1);
        q.reset();
        turns.reach(5);
        turns.reach(8);  // committed now, but a span keeps its snapshot
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.integer(0), 1);
        Statement b(store().db(), "SELECT COUNT(*) FROM counters WHERE name = 'b'");
        b.step();
        EXPECT_EQ(b.integer(0), 0);
    }
    writer.join();
    EXPECT_EQ(valueOf("a"), 2);  // the next span sees the whole change
    EXPECT_EQ(valueOf("b"), 1);
}

TEST_F(StoreTest, WritersAtOnceLoseNoChangeOfEachOther) {
    {
        Store::Request request(store(), Access::kWrite);
        put("n", 0);
    }
    const int threads = 8, rounds = 200;
    std::vector<std::thread> all;
    for (int t = 0; t < threads; ++t) {
        all.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                Store::Request request(store(), Access::kWrite);
                auto span = store().lock();  // a check and the change it guards
                Statement q(store().db(), "SELECT value FROM counters WHERE name = 'n'");
                q.step();
                const int64_t seen = q.integer(0);
                std::this_thread::yield();
                put("n", seen + 1);
            }
        });
    }
    for (auto& t : all) t.join();
    EXPECT_EQ(valueOf("n"), threads * rounds);
}

TEST_F(StoreTest, AReadingRequestOrSpanIsStoppedBeforeItsFirstChange) {
    struct Case {
        Access access;
        int span;  // 0 none, 1 lock(), 2 read()
    } cases[] = {{Access::kRead, 0}, {Access::kRead, 1}, {Access::kRead, 2}, {Access::kWrite, 2}};
    for (const Case& c : cases) {
        Store::Request request(store(), c.access);
        std::unique_ptr<Store::Guard> span;
        if (c.span == 1) span.reset(new Store::Guard(store().lock()));
        if (c.span == 2) span.reset(new Store::Guard(store().read()));
        EXPECT_THROW(put("r", 1), Store::WriteNeeded) << c.span;
        EXPECT_THROW(store().nextId("node"), Store::WriteNeeded) << c.span;
    }
    EXPECT_EQ(countOf("r"), 0);
    EXPECT_EQ(countOf("node"), 0);
}

TEST_F(StoreTest, AReadingSpanOfAChangingRequestDoesNotWaitForTheWriter) {
    Turns turns;
    std::thread writer([&] {
        Store::Request request(store(), Access::kWrite);
        auto span = store().lock();
        put("w", 1);
        turns.reach(1);
        turns.reach(4);  // the span ends once the reader has read
    });
    {
        Store::Request request(store(), Access::kWrite);
        turns.reach(2);
        auto span = store().read();  // the writer's span is open
        Statement q(store().db(), "SELECT COUNT(*) FROM counters");
        q.step();
        EXPECT_EQ(q.integer(0), 0);
    }
    turns.reach(3);
    writer.join();
    EXPECT_EQ(valueOf("w"), 1);
}

TEST_F(StoreTest, ASpanLeftByAnExceptionIsTakenBackWhole) {
    try {
        Store::Request request(store(), Access::kWrite);
        auto span = store().lock();
        put("x", 1);
        {
            auto inner = store().lock();
            put("y", 1);
        }
        EXPECT_EQ(valueOf("y"), -1);  // an inner span commits nothing by itself
        throw std::runtime_error("fault");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(countOf("x"), 0);
    EXPECT_EQ(countOf("y"), 0);
}

TEST_F(StoreTest, AnUncommittedPartIsTakenBackAndTheRestOfTheSpanKept) {
    {
        Store::Request request(store(), Access::kWrite);
        auto span = store().lock();
        put("kept", 1);
        {
            Transaction part(store());
            put("dropped", 1);
        }
        {
            Transaction part(store());
            put("joined", 1);
            part.commit();
        }
        EXPECT_TRUE(request.committed());
    }
    EXPECT_EQ(valueOf("kept"), 1);
    EXPECT_EQ(valueOf("joined"), 1);
    EXPECT_EQ(countOf("dropped"), 0);
}

TEST_F(StoreTest, AKeptStatementComesBackWithoutItsRowOrValues) {
    Store::Request request(store(), Access::kWrite);
    put("k", 7);
    const char* const sql = "SELECT value FROM counters WHERE name = ?";
    {
        Statement q(store().db(), sql);
        q.bind(1, std::string("k"));
        ASSERT_TRUE(q.step());  // left on its row
    }
    {
        Statement q(store().db(), sql);  // the kept one: no value bound, so no row
        EXPECT_FALSE(q.step());
    }
    {
        // Two of the same text at once are two statements.
        Statement q(store().db(), sql), r(store().db(), sql);
        q.bind(1, std::string("k"));
        r.bind(1, std::string("none"));
        EXPECT_TRUE(q.step());
        EXPECT_FALSE(r.step());
        EXPECT_EQ(q.integer(0), 7);
    }
}

TEST_F(StoreTest, StartUpCodeWithoutARequestWritesThroughASpanOfItsOwn) {
    EXPECT_EQ(store().nextId("node"), 1);
    EXPECT_EQ(store().nextId("node"), 2);
    store().wipe();
    EXPECT_EQ(countOf("node"), 0);
}

// The usage of each owner follows every way a node changes, as the sum over the nodes gives it:
// a new file, a replaced row (a rename or new content), trashing, a move to another owner, a
// folder (never counted), a deletion; and a store opened again counts it afresh.
TEST_F(StoreTest, TheUsageOfEachOwnerIsTheSumOverTheNodes) {
    auto expectUsage = [&](const char* step) {
        SCOPED_TRACE(step);
        Store::Request request(store(), Access::kRead);
        for (int64_t owner : {1, 2}) {
            Statement sum(store().db(),
                          "SELECT COALESCE(SUM(size), 0), COUNT(*) FROM nodes WHERE ownerId = ? AND type = 1"
                          " AND trashed = 0");
            sum.bind(1, owner).step();
            Statement kept(store().db(),
                           "SELECT COALESCE(SUM(bytes), 0), COALESCE(SUM(files), 0) FROM usage"
                           " WHERE ownerId = ?");
            kept.bind(1, owner).step();
            EXPECT_EQ(kept.integer(0), sum.integer(0)) << "owner " << owner;
            EXPECT_EQ(kept.integer(1), sum.integer(1)) << "owner " << owner;
        }
    };
    auto change = [&](const std::string& sql) {
        Store::Request request(store(), Access::kWrite);
        store().exec(sql.c_str());
    };
    const std::string columns =
        "INSERT INTO nodes(id, ownerId, parent, type, name, size, createdAt, modifiedAt,"
        " createdBy, modifiedBy) VALUES";
    change(columns +
           "(1, 1, 0, 1, 'a', 100, 0, 0, 1, 1), (2, 1, 0, 1, 'b', 20, 0, 0, 1, 1),"
           " (3, 1, 0, 0, 'folder', 0, 0, 0, 1, 1), (4, 2, 0, 1, 'c', 7, 0, 0, 2, 2)");
    expectUsage("new nodes");
    change(
        "REPLACE INTO nodes(id, ownerId, parent, type, name, size, createdAt, modifiedAt, createdBy,"
        " modifiedBy) VALUES(1, 1, 0, 1, 'a2', 150, 0, 0, 1, 1)");
    expectUsage("a replaced row");
    change("UPDATE nodes SET trashed = 1 WHERE id = 2");
    expectUsage("trashed");
    change("UPDATE nodes SET trashed = 0, size = 25 WHERE id = 2");
    expectUsage("restored with another size");
    change("UPDATE nodes SET ownerId = 2 WHERE id = 1");
    expectUsage("moved to another owner");
    change("UPDATE nodes SET type = 1 WHERE id = 3");
    expectUsage("a folder that became a file");
    change("DELETE FROM nodes WHERE id = 4");
    expectUsage("deleted");
    {
        Store::Request request(store(), Access::kWrite);
        store().exec("UPDATE usage SET bytes = 999");
    }
    reopen();
    expectUsage("counted afresh on opening");
    store().wipe();
    expectUsage("wiped");
}

}  // namespace
}  // namespace testcloud
