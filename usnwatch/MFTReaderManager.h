#pragma once
// The process-wide registry of journal readers, one per volume (by the first UTF-16 unit of the
// root a client sent, case and all). Made by the first handler call, deleted by the handler.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "usnwatch/MFTReader.h"

namespace usnwatch {

class MFTReaderManager {
public:
    virtual ~MFTReaderManager();
    MFTReaderManager(const MFTReaderManager&) = delete;
    MFTReaderManager& operator=(const MFTReaderManager&) = delete;

    // The registry, made when there is none.
    static MFTReaderManager& instance();
    // Deletes the registry and its readers (closing their volumes).
    static void destroy();

    // The reader of root's volume; a new one gets root, Init and, when that succeeds, initialized.
    MFTReader& getReader(const std::wstring& root);

private:
    MFTReaderManager() = default;
    static std::mutex& lock();
    static MFTReaderManager*& current();

    std::map<char16_t, std::unique_ptr<MFTReader>> readers;
};

}  // namespace usnwatch
