// Every listing and file-operation reader on one arbitrary reply.
#include <list>
#include <map>
#include <string>
#include <vector>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/fuzz/FuzzReply.h"

// Runs the readers one after another on the same buffer and ignores their results; libFuzzer
// notices crashes, hangs and sanitizer reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto reply = fuzzreply::make(bytes, size);
    if (reply->data == nullptr) return 0;
    // The readers allocate these records and the caller frees them. Both list readers fill the
    // same list, the second on top of the first's records, so one loop after both calls releases
    // everything; without it a leak checker would report each input that yields records.
    std::list<FileItem*> items;
    int64_t total = 0;
    JsonParser::parseListFolderResult(*reply, items, total);
    JsonParser::parseFileFolders(*reply, items);
    for (FileItem* item : items) delete item;
    // One record passes through three readers, so the later two overwrite a used one.
    FileItem file;
    JsonParser::parseFileObj(*reply, file);
    JsonParser::parseFolderObj(*reply, file);
    JsonParser::parseExistFileObj(*reply, file);
    File_Permissions mask;
    JsonParser::parseFilePermissions(*reply, mask);
    std::wstring message;
    JsonParser::parseEditmsg(*reply, message);
    DownloadTimesInfo times;
    JsonParser::parseDownloadTimesInfo(*reply, times);
    JsonParser::parseNumberInfo(*reply);
    JsonParser::parseLockFileInfo(*reply);
    std::vector<FileVersionItem> versions;
    JsonParser::parseFileVersionInfo(*reply, versions, total);
    std::list<FILE_DIR_INFO> rows;
    JsonParser::parseZipInnerInfo(*reply, rows);
    std::vector<int64_t> ids;
    std::vector<std::string> names;
    JsonParser::parseFilePath(*reply, ids, names);
    int code = 0;
    JsonParser::parseFilePathError(*reply, code);
    std::map<int64_t, std::wstring> paths;
    JsonParser::parsePathInfo(*reply, paths);
    return 0;
}
