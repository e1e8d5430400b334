/*
 * Backs global memory handles with heap blocks and keeps a record of each live one, so that a
 * stale or foreign handle is refused instead of used. Allocation enters the block's address in one
 * table; locking, sizing and freeing look it up there, with the table's mutex held over the lookup
 * and the change. A storage medium is released through its own object or through the same free
 * path.
 */
#include "platform/com/DataObject.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/win/LastError.h"

namespace {

struct GlobalBlock {
    size_t size = 0;
    int locks = 0;
};

struct GlobalTable {
    std::mutex lock;
    std::unordered_map<void*, GlobalBlock> blocks;
};

GlobalTable& globals() {
    static GlobalTable* t = new GlobalTable;  // blocks may be freed at exit
    return *t;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    // One byte at least, so that every block has an address of its own.
    void* block = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes == 0 ? 1 : bytes) : std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    GlobalTable& t = globals();
    std::lock_guard<std::mutex> guard(t.lock);
    // The size asked for is recorded, so a request for 0 bytes reports 0 although one byte was
    // taken.
    t.blocks[block] = GlobalBlock{bytes, 0};
    return block;
}

void* GlobalLock(HGLOBAL memory) {
    GlobalTable& t = globals();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.blocks.find(memory);
    if (found == t.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++found->second.locks;
    return memory;
}

BOOL GlobalUnlock(HGLOBAL memory) {
    GlobalTable& t = globals();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.blocks.find(memory);
    if (found == t.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (found->second.locks > 0) --found->second.locks;
    // Clearing the error tells this FALSE from the one for a bad handle. After two locks the first
    // unlock leaves 1 and answers TRUE, the second leaves 0 and answers FALSE.
    SetLastError(ERROR_SUCCESS);
    return found->second.locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL memory) {
    GlobalTable& t = globals();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.blocks.find(memory);
    if (found == t.blocks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return found->second.size;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    if (memory == nullptr) return nullptr;
    {
        GlobalTable& t = globals();
        std::lock_guard<std::mutex> guard(t.lock);
        // The record goes before the memory: freed first, the address could be handed out again to
        // another thread, and this erase would then drop the new block's record.
        if (t.blocks.erase(memory) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return memory;
        }
    }
    std::free(memory);
    return nullptr;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
    if (medium == nullptr) return;
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    else if (medium->tymed == TYMED_HGLOBAL)
        GlobalFree(medium->hGlobal);
    *medium = STGMEDIUM{TYMED_NULL, nullptr, nullptr};
}

namespace zplat {
size_t globalBlockCount() {
    GlobalTable& t = globals();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.blocks.size();
}
}  // namespace zplat
