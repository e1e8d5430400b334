#pragma once
// Readers of nodes: folder listings, single file and folder objects, permissions, versions, zip
// entries, paths, locks and counts.
#include <json/value.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/DownloadTimesInfo.h"
#include "cloudwire/model/FileItem.h"

class JsonDocument;
class FileItemPage;

class CLOUDWIRE_API JsonParserFiles {
public:
    // One page of a folder listing or search: the FileItems of "folders", then those of "files",
    // appended to items (the caller owns them). -1000 when the reply is not JSON, -9201 when memory
    // runs out, else the result for the last element read (-1000 when it was not a node).
    // Plain replies are read by ListingEventReader; the others through the document tree.
    static int parseListFolderResult(DATA_BUFFER_STRU& reply, std::list<FileItem*>& items,
                                     int64_t& totalCount);
    // The same reading, always through the document tree: what parseListFolderResult falls back to
    // for a reply the event reader declines, and the reference its results are checked against.
    static int parseListFolderTree(const DATA_BUFFER_STRU& reply, std::list<FileItem*>& items,
                                   int64_t& totalCount);
    // The same page onto a page of records kept from the pages before: the page holds afterwards
    // exactly the records the call above would append, the result and total are the same.
    static int parseListFolderResult(DATA_BUFFER_STRU& reply, FileItemPage& page, int64_t& totalCount);
    static int parseFileFolders(DATA_BUFFER_STRU& reply, std::list<FileItem*>& items);

    // Single nodes; each returns 0 and overwrites the fields it reads.
    static int parseFileObj(DATA_BUFFER_STRU& reply, FileItem& out);
    static int parseFolderObj(DATA_BUFFER_STRU& reply, FileItem& out);
    static int parseExistFileObj(const DATA_BUFFER_STRU& reply, FileItem& out);

    static int parseFilePermissions(const DATA_BUFFER_STRU& reply, File_Permissions& mask);
    // The message of a refused online-edit request; message is left alone when there is no "code".
    static void parseEditmsg(const DATA_BUFFER_STRU& reply, std::wstring& message);
    static int parseDownloadTimesInfo(DATA_BUFFER_STRU& reply, DownloadTimesInfo& info);
    // The member "count", or 0.
    static int parseNumberInfo(DATA_BUFFER_STRU& reply);
    // The member "code", or 0; a code 1 with a boolean "data" gives 1 for true and 2 for false.
    static int parseLockFileInfo(DATA_BUFFER_STRU& reply);
    // 0, or -4 when "totalCount" is 0 or missing (versions is then left alone).
    static int parseFileVersionInfo(DATA_BUFFER_STRU& reply, std::vector<FileVersionItem>& versions,
                                    int64_t& totalCount);
    static int parseZipInnerInfo(DATA_BUFFER_STRU& reply, std::list<FILE_DIR_INFO>& entries);
    // The path elements of a node, always followed by a closing pair (0, "").
    static int parseFilePath(const DATA_BUFFER_STRU& reply, std::vector<int64_t>& ids,
                             std::vector<std::string>& names);
    // code = -9520 for "NoSuchParent", -9512 for "NoSuchItem", else unchanged; returns 0.
    static int parseFilePathError(const DATA_BUFFER_STRU& reply, int& code);
    // The folder path of every search hit, by node id; the first path of an id stays. 0, or -4 at
    // the first hit with a parent whose "path" is not an array.
    static int parsePathInfo(const DATA_BUFFER_STRU& reply, std::map<int64_t, std::wstring>& paths);

private:
    friend class JsonDocument;
    // One element of a listing into out; -1000 (nothing written) when the element is not a node.
    static int getFolderUnitFromJson(const Json::Value& item, FileItem& out);
};
