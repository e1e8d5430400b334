#pragma once
// The fast reader of folder listing pages: it reads the records of "folders" and "files" straight
// from the reply text with an event-driven (SAX) reader, without the document tree that
// JsonParserFiles' tree reader builds first, and gives exactly the records, total and result that
// the tree reader gives for the same reply.
//
// It takes only what it can judge with certainty: one well-formed JSON object whose read members
// are plain (no reals where a number is read, no member named twice, no nesting past a small
// depth). Every other reply (not JSON, the syntax the lenient tree reader also accepts, a root
// that is not an object, the odd cases above) it declines without touching the caller's values,
// and the caller reads that reply through the tree. So a hostile or broken reply costs the slow
// path, never a different answer.
#include <cstdint>
#include <list>

#include "cloudwire/codec/DataBuffer.h"

class FileItem;
class FileItemPage;

class ListingEventReader {
public:
    enum Outcome { Read, Declined };

    // Read: the records of "folders", then those of "files", appended to items (the caller owns
    // them), totalCount and result set as the tree reader sets them (result -9201 when memory runs
    // out). Declined: items, totalCount and result are left as they were.
    static Outcome read(const DATA_BUFFER_STRU& reply, std::list<FileItem*>& items, int64_t& totalCount,
                        int& result);
    // The same reading onto a page, which it empties first: Read leaves on it the records the
    // call above would append, in the same order; Declined leaves it empty (totalCount and result
    // as they were).
    static Outcome read(const DATA_BUFFER_STRU& reply, FileItemPage& page, int64_t& totalCount, int& result);
};
