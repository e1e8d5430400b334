/*
 * Hands out one journal reader per root key, making the registry and its readers on first use. One
 * mutex guards both the registry pointer and the map, and getReader holds it through Init. A
 * reader stays valid only until destroy.
 */
#include "usnwatch/MFTReaderManager.h"

#include "platform/text/Text.h"

namespace usnwatch {

MFTReaderManager::~MFTReaderManager() = default;

std::mutex& MFTReaderManager::lock() {
    static std::mutex m;
    return m;
}

MFTReaderManager*& MFTReaderManager::current() {
    static MFTReaderManager* registry = nullptr;
    return registry;
}

MFTReaderManager& MFTReaderManager::instance() {
    std::lock_guard<std::mutex> guard(lock());
    MFTReaderManager*& registry = current();
    if (registry == nullptr) registry = new MFTReaderManager();
    return *registry;
}

void MFTReaderManager::destroy() {
    std::lock_guard<std::mutex> guard(lock());
    MFTReaderManager*& registry = current();
    delete registry;
    registry = nullptr;
}

MFTReader& MFTReaderManager::getReader(const std::wstring& root) {
    std::lock_guard<std::mutex> guard(lock());
    const std::u16string units = zplat::wideToUtf16(root);
    const char16_t key = units.empty() ? u'\0' : units[0];
    std::unique_ptr<MFTReader>& reader = readers[key];
    if (!reader) {
        reader.reset(new MFTReader());
        reader->root = root;
        // A reader whose Init failed stays in the map uninitialised, and later calls return it
        // without trying again.
        if (reader->Init() == 0) reader->initialized = true;
    }
    return *reader;
}

}  // namespace usnwatch
