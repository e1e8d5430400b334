// The item table's batch insert: 100 000 items in batches of 1000 through TransDetailTable::addNodes,
// beside plain sqlite3 writing the same rows into the same table and index with one prepared
// INSERT and one transaction per 1000 rows, on the system's temporary folder. After the runs the
// program prints the ratio of the two speeds in rows per second (the table's over plain sqlite3).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "common/foundation/Utility.h"
#include "common/transfer_tables/TransDetailTable.h"
#include "platform/fs/DriveMap.h"
#include "tools/testkit/TempDir.h"

namespace {

const int kItems = 100000;
// kItems must stay a whole multiple of this. Both batches() and the plain insert loop index up to
// from + kBatch without testing against kItems, so a remainder would read past the end of the
// rows. As set, 100000 / 1000 gives 100 full batches.
const int kBatch = 1000;

struct Row {
    std::string source, parent, name;
    int64_t size;
};

// The same rows for both: the table gets them as records, plain sqlite3 as UTF-8 texts.
std::vector<Row> rows() {
    std::vector<Row> all;
    for (int i = 0; i < kItems; ++i) {
        // Integer division puts 100 files in each folder, 1000 folders in all. Item 12345 becomes
        // file12345.dat in folder d123 with size 12345. The running number keeps every source
        // different, which the UNIQUE column of the plain table requires.
        const std::string parent = "C:\\Users\\alice\\Documents\\project\\d" + std::to_string(i / 100);
        all.push_back({parent + "\\file" + std::to_string(i) + ".dat", parent, "file" + std::to_string(i) + ".dat", i});
    }
    return all;
}

// Does the UTF-8 to wide conversion and the node allocation ahead of time, so that neither is
// counted as insert time.
std::vector<TransDetailTable::Nodes> batches(const std::vector<Row>& all) {
    std::vector<TransDetailTable::Nodes> result;
    for (int from = 0; from < kItems; from += kBatch) {
        TransDetailTable::Nodes batch;
        for (int i = from; i < from + kBatch; ++i) {
            auto node = std::make_shared<st_AsyncTransDetailNode>();
            node->source = utf8ToWString(all[i].source);
            node->parent = utf8ToWString(all[i].parent);
            node->name = utf8ToWString(all[i].name);
            // These three values are the same for all rows and match those bound to parameters 4
            // to 6 in the plain insert. Change both places together, or the two sides no longer
            // write the same rows.
            node->fileType = 1;
            node->status = TTS_WAITING;
            node->statusEx = TTSE_WAIT_FOR_PARENT;
            node->size = all[i].size;
            batch.push_back(node);
        }
        result.push_back(batch);
    }
    return result;
}

void BM_DetailTableAddNodes(benchmark::State& state) {
    const std::vector<TransDetailTable::Nodes> input = batches(rows());
    // Declared before the tables so that it is destroyed after them: the tables are gone before
    // the folder that holds their files.
    testkit::TempDir dir;
    // Closed and removed after the timed runs.
    std::vector<std::unique_ptr<TransDetailTable>> tables;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets a new file, g0.db, g1.db and so on, because the name uses the count
        // before the table is added. Inserting the same rows twice into one file would repeat
        // every source.
        tables.emplace_back(new TransDetailTable(
            nullptr, zplat::linuxToWindowsPath(dir.sub("g" + std::to_string(tables.size()) + ".db"))));
        TransDetailTable& table = *tables.back();
        if (table.create(std::make_shared<st_AsyncTransRootNode>()) != 0) state.SkipWithError("create failed");
        state.ResumeTiming();
        for (const auto& batch : input)
            if (table.addNodes(batch) != 0) state.SkipWithError("addNodes failed");
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_PlainSqliteInsert(benchmark::State& state) {
    const std::vector<Row> input = rows();
    testkit::TempDir dir;
    // Handles are collected here and closed after the loop, which keeps the closing out of the
    // measured time.
    std::vector<sqlite3*> open;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_open(dir.sub("raw" + std::to_string(open.size()) + ".db").c_str(), &db);
        open.push_back(db);
        // UNIQUE on source makes SQLite keep an index of its own, so each row updates two indexes
        // besides the table.
        sqlite3_exec(db,
                     "CREATE TABLE tb_trans_detail (source TEXT NOT NULL UNIQUE,parent TEXT NOT NULL,name TEXT NOT "
                     "NULL,fileType INTEGER NOT NULL,status INTEGER NOT NULL,statusEx INTEGER NOT NULL,size INTEGER "
                     "DEFAULT 0 NOT NULL,errorCode INTEGER);CREATE INDEX idx_source_status_parent_type_statusEx ON "
                     "tb_trans_detail(source,status,parent,statusEx)",
                     nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO tb_trans_detail(source,parent,name,fileType,status,statusEx,size,errorCode) "
                           "VALUES(?,?,?,?,?,?,?,?)",
                           -1, &insert, nullptr);
        for (int from = 0; from < kItems; from += kBatch) {
            // Without an explicit transaction SQLite would commit after every INSERT, and the run
            // would mostly measure commits.
            sqlite3_exec(db, "begin transaction;", nullptr, nullptr, nullptr);
            for (int i = from; i < from + kBatch; ++i) {
                // SQLITE_TRANSIENT makes SQLite copy the text during the bind, and -1 makes it
                // read up to the terminating zero.
                sqlite3_bind_text(insert, 1, input[i].source.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, input[i].parent.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 3, input[i].name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(insert, 4, 1);
                sqlite3_bind_int(insert, 5, TTS_WAITING);
                sqlite3_bind_int(insert, 6, TTSE_WAIT_FOR_PARENT);
                sqlite3_bind_int64(insert, 7, input[i].size);
                sqlite3_bind_int(insert, 8, 0);
                if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
                // A stepped statement must be reset before it can be bound again. The reset keeps
                // the old bindings, but the next row overwrites all eight.
                sqlite3_reset(insert);
            }
            sqlite3_exec(db, "commit transaction;", nullptr, nullptr, nullptr);
        }
        // Has to come before sqlite3_close, which refuses to close a connection that still has an
        // open statement.
        sqlite3_finalize(insert);
    }
    for (sqlite3* db : open) sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kItems);
}

// Wall time is used because waiting for the disk is part of an insert's cost and CPU time would
// leave it out.
BENCHMARK(BM_DetailTableAddNodes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlainSqliteInsert)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // For example, 400 ms for plain sqlite3 and 500 ms for the table print 0.80; a value above 1
    // means the table was faster.
    return benchsupport::runWithRatios(argc, argv, [&](const benchsupport::RatioReporter& reporter) {
        // Rows per second of the table over those of plain sqlite3: the time of the second over the first.
        reporter.printRatio("ratio detail_table_add_nodes_rows_per_second: %.2f\n",
                            "BM_PlainSqliteInsert", "BM_DetailTableAddNodes");
    });
}
