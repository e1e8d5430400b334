#pragma once
// Reads a folder listing reply straight into FILE_DIR_INFO records with an event-driven reader,
// without building a document tree.
#include <cstdint>
#include <list>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/FileItem.h"

class CLOUDWIRE_API RapidjsonParser {
public:
    // Appends one record per element of "folders" and "files" to items and sets totalCount (0
    // when the reply has none). 0 when the whole text parsed, else the reader's parse error code
    // (1 empty text, 2 more than one root, 3 invalid value, ... 15 exponent missing); records
    // completed before an error stay in items. Members of objects nested inside an element belong
    // to that element and are not read.
    static int parseListFolderResult(const DATA_BUFFER_STRU& reply, std::list<FILE_DIR_INFO>& items,
                                     int64_t& totalCount);
};
