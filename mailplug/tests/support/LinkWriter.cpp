// The second process of the mail-link table's stress run: the client's own table class writing
// share links into outlook.db the way its transfer engine does, in a loop, while the test's
// process inserts rows. Prints "ready" once it runs; on "stop" (standard input) it makes a last
// pass, prints "done <links written>" and ends.
//
//   mailplug_link_writer <outlook.db (Windows form)>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"
#include "common/transfer_tables/OutlookTable.h"

namespace {

std::vector<std::string> pendingGroups(CppSQLite3DB& db) {
    std::vector<std::string> groups;
    try {
        CppSQLite3Query rows = db.execQuery("SELECT groupId FROM tb_outlook WHERE shareLink=''");
        for (; !rows.eof(); rows.nextRow()) groups.push_back(rows.getStringField(0, ""));
    } catch (const CppSQLite3Exception&) {
        // Busy beyond the time-out, or the table not made yet: the next pass tries again.
    }
    return groups;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::wstring path = utf8ToWString(argv[1]);
    OutlookTable table(path);
    CppSQLite3DB db;
    db.open(argv[1]);
    std::atomic<bool> stop{false};
    std::thread input([&] {
        std::string line;
        while (std::getline(std::cin, line) && line != "stop") {
        }
        stop = true;
    });
    std::puts("ready");
    std::fflush(stdout);
    long written = 0;
    bool last = false;
    for (;;) {
        const bool stopping = stop.load();
        for (const std::string& group : pendingGroups(db)) {
            if (table.updateShareLink(utf8ToWString(group), L"https://cloud.example/p/" + utf8ToWString(group)) == 0)
                ++written;
        }
        if (last) break;
        last = stopping;
    }
    input.join();
    std::printf("done %ld\n", written);
    std::fflush(stdout);
    return 0;
}
