// Reads the mail-link table from a process of its own: one line per row of the query, the
// columns joined by '|', then "end" ("failed <message>" when the query failed). The acceptance
// runs read the table through it because the add-in works in the test's own process with its own
// copy of the database library, and a second copy there closing the file would drop the add-in's
// file locks, which are the only thing that keeps the client's writes apart from the add-in's.
//
//   mailplug_table_probe <outlook.db (Windows form)> <query>
#include <iostream>
#include <string>

#include "common/foundation/CppSQLite3DB.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    try {
        CppSQLite3DB db;
        db.open(argv[1]);
        for (CppSQLite3Query rows = db.execQuery(argv[2]); !rows.eof(); rows.nextRow()) {
            std::string line;
            for (int i = 0; i < rows.numFields(); ++i) line += (i == 0 ? "" : "|") + std::string(rows.getStringField(i, "NULL"));
            std::cout << line << "\n";
        }
        std::cout << "end" << std::endl;
    } catch (const CppSQLite3Exception& e) {
        std::cout << "failed " << (e.errorMessage() != nullptr ? e.errorMessage() : "") << std::endl;
    }
    return 0;
}
