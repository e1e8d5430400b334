// The second process of the transfer tables' tests. It reports on its standard output, one line
// per step, so that the test can act between steps or cut it with kill -9.
//
//   TransTablesDriver batches <tables folder> <first batch> <batch size> <batches>
//     Writes batch after batch of groups to root_table.db, of items to details\kill.db and of
//     resume data to data_table.db, each batch one call; prints "<table> <batch>" once a call has
//     returned 0, "fail <table> <batch> <code>" when it did not, and "done" at the end.
//   TransTablesDriver outlook <outlook.db> <rows>
//     Runs the mail add-in's statements on tb_outlook: makes the table when missing, inserts rows
//     for one mail (printing "inserted <groupId>"), reads the mail's rows with and without a link,
//     deletes some rows by group id ("deleted <groupId>"); then waits for "finish" on its input,
//     prints "link <groupId> <shareLink>" for every row that has a link, deletes every row of the
//     mail and prints "done".
#include <cstdio>
#include <iostream>
#include <list>
#include <memory>
#include <string>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"
#include "common/transfer_tables/TransDataTable.h"
#include "common/transfer_tables/TransDetailTable.h"
#include "common/transfer_tables/TransRootTable.h"

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::wstring key(const char* table, int batch, int row) {
    return utf8ToWString(std::string(table) + std::to_string(batch) + "_" + std::to_string(row));
}

int batches(const std::wstring& folder, int first, int size, int count) {
    TransRootTable root(nullptr, folder + L"\\root_table.db");
    TransDetailTable detail(nullptr, folder + L"\\details\\kill.db");
    TransDataTable data(nullptr, folder + L"\\data_table.db");
    if (root.create(TransRootTable::WRITE_THROUGH) != 0 || detail.create(nullptr) != 0 || data.create(2) != 0) {
        say("fail open");
        return 1;
    }
    for (int batch = first; batch < first + count; ++batch) {
        std::list<std::shared_ptr<st_AsyncTransRootNode>> groups;
        std::list<std::shared_ptr<st_AsyncTransDetailNode>> items;
        std::list<std::shared_ptr<st_AsyncTransDataNode>> resume;
        for (int row = 0; row < size; ++row) {
            auto group = std::make_shared<st_AsyncTransRootNode>();
            group->groupId = key("r", batch, row);
            group->source = L"C:\\data\\" + group->groupId;
            group->parent = L"1001";
            group->name = group->groupId;
            group->type = TTT_UPLOAD;
            group->fileType = 1;
            group->status = TTS_WAITING;
            group->size = 1000 + row;
            groups.push_back(group);
            auto node = std::make_shared<st_AsyncTransDetailNode>();
            node->source = key("d", batch, row);
            node->parent = L"C:\\data";
            node->name = node->source;
            node->fileType = 1;
            node->status = TTS_WAITING;
            node->size = row;
            items.push_back(node);
            auto piece = std::make_shared<st_AsyncTransDataNode>();
            piece->groupId = L"kill";
            piece->source = key("s", batch, row);
            piece->allocBlocks(2);
            piece->blocks[1].offset = batch;
            piece->userDefine = L"https://store/upload/key/" + std::to_wstring(row);
            resume.push_back(piece);
        }
        // Each call is reported as soon as it has returned.
        const char* names[] = {"root", "detail", "data"};
        for (int step = 0; step < 3; ++step) {
            const int code = step == 0 ? root.addNodes(groups) : step == 1 ? detail.addNodes(items) : data.addNodes(resume);
            if (code != 0) {
                say(std::string("fail ") + names[step] + " " + std::to_string(batch) + " " + std::to_string(code));
                return 1;
            }
            say(std::string(names[step]) + " " + std::to_string(batch));
        }
    }
    say("done");
    return 0;
}

int outlook(const std::wstring& path, int rows) {
    CppSQLite3DB db;
    try {
        db.open(wstringToUtf8(path).c_str());
        if (!db.tableExists("tb_outlook"))
            db.execDML(
                "CREATE TABLE tb_outlook (emailId TEXT NOT NULL ,groupId TEXT PRIMARY KEY NOT NULL ,localpath TEXT "
                "NOT NULL ,shareLink TEXT DEFAULT '')");
        const std::string mail = "mail'1";
        for (int k = 0; k < rows; ++k) {
            const std::string groupId = "g" + std::to_string(k);
            CppSQLite3Statement insert = db.compileStatement(
                "INSERT INTO tb_outlook(emailId,groupId,localpath,shareLink) VALUES(?,?,?,'')");
            insert.bind(1, mail.c_str());
            insert.bind(2, groupId.c_str());
            insert.bind(3, ("C:\\attach\\" + groupId + ".docx").c_str());
            insert.execDML();
            say("inserted " + groupId);
            for (const char* query : {"SELECT groupId,shareLink FROM tb_outlook WHERE emailId=? AND shareLink<>''",
                                      "SELECT groupId,localpath FROM tb_outlook WHERE emailId=? AND shareLink=''"}) {
                CppSQLite3Statement read = db.compileStatement(query);
                read.bind(1, mail.c_str());
                for (CppSQLite3Query found = read.execQuery(); !found.eof(); found.nextRow()) {
                }
            }
            if (k % 7 == 3) {
                CppSQLite3Statement remove = db.compileStatement("DELETE FROM tb_outlook WHERE groupId=?");
                remove.bind(1, groupId.c_str());
                remove.execDML();
                say("deleted " + groupId);
            }
        }
        std::string line;
        while (std::getline(std::cin, line) && line != "finish") {
        }
        CppSQLite3Statement links =
            db.compileStatement("SELECT groupId,shareLink FROM tb_outlook WHERE emailId=? AND shareLink<>''");
        links.bind(1, mail.c_str());
        for (CppSQLite3Query found = links.execQuery(); !found.eof(); found.nextRow())
            say(std::string("link ") + found.getStringField(0, "") + " " + found.getStringField(1, ""));
        CppSQLite3Statement clear = db.compileStatement("DELETE FROM tb_outlook WHERE emailId=?");
        clear.bind(1, mail.c_str());
        clear.execDML();
    } catch (const CppSQLite3Exception& e) {
        say(std::string("fail ") + e.errorMessage());
        return 1;
    }
    say("done");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "batches" && argc == 6)
        return batches(utf8ToWString(argv[2]), std::stoi(argv[3]), std::stoi(argv[4]), std::stoi(argv[5]));
    if (command == "outlook" && argc == 4) return outlook(utf8ToWString(argv[2]), std::stoi(argv[3]));
    std::fprintf(stderr, "usage: %s batches <folder> <first> <size> <count> | outlook <db> <rows>\n", argv[0]);
    return 2;
}
