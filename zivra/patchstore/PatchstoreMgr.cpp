/*
 * Keeps the version number of the user's patch data in an ini file and compares it with
 * kDataVersion. The file's path is worked out once, when getInstance builds the object; an empty
 * path makes needsUpgrade and runUpgrade both answer false. The number is read from the file at
 * each check, not cached. An upgrade here is the writing of the current number, confirmed by
 * reading it back.
 */
#include "zivra/patchstore/PatchstoreMgr.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "platform/fs/FileSystem.h"
#include "platform/ini/Ini.h"
#include "platform/kobj/KernelObjects.h"

namespace patchstore {
const wchar_t* const kVersionFileName = L"patchstore.ini";
}  // namespace patchstore

namespace {

// The tests spell out this section and key themselves, so a rename has to be made there too.
const wchar_t* const kSection = L"DATA";
const wchar_t* const kVersionKey = L"Version";

std::string testSwitch() {
    const char* value = std::getenv("ZIVRA_PATCHSTORE_TEST");
    return value != nullptr ? value : "";
}

class PatchstoreMgrImpl : public PatchstoreMgr {
public:
    explicit PatchstoreMgrImpl(std::wstring versionFile) : versionFile_(std::move(versionFile)) {}

    bool needsUpgrade() override {
        if (versionFile_.empty()) return false;
        const int version = storedVersion();
        if (version < 0) {
            // New data: they start at the current version.
            writeVersion(patchstore::kDataVersion);
            return false;
        }
        // With kDataVersion 2, a stored 1 gives true, while 2 or a newer 3 gives false.
        return version < patchstore::kDataVersion;
    }

    bool runUpgrade() override {
        if (versionFile_.empty()) return false;
        const std::string mode = testSwitch();
        if (mode == "slow" || mode == "slow-fail") waitForGate();
        // Tested before the stored version, so a forced failure is reported even for data that are
        // already current.
        if (mode == "fail" || mode == "slow-fail") return false;
        if (storedVersion() >= patchstore::kDataVersion) return true;
        return writeVersion(patchstore::kDataVersion) && storedVersion() == patchstore::kDataVersion;
    }

private:
    // -1 when the file or the key is missing.
    int storedVersion() const {
        return static_cast<int>(GetPrivateProfileIntW(kSection, kVersionKey, -1, versionFile_.c_str()));
    }

    bool writeVersion(int version) const {
        const std::wstring text = std::to_wstring(version);
        // Beside the user's settings, and as private as they are (its lock takes its mode).
        if (!zplat::createOwnerOnlyFile(versionFile_)) return false;
        return WritePrivateProfileStringW(kSection, kVersionKey, text.c_str(), versionFile_.c_str()) != FALSE;
    }

    static void waitForGate() {
        // Manual-reset and created unsignalled; if the event exists already, this opens that one,
        // so either side may come first. The wait's result is not looked at: after a timeout the
        // upgrade goes on as well.
        HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, L"ZivraPatchstoreGate");
        if (gate == nullptr) return;
        WaitForSingleObject(gate, 10 * 60 * 1000);
        CloseHandle(gate);
    }

    std::wstring versionFile_;
};

std::mutex instanceLock;
std::unique_ptr<PatchstoreMgr> instance;

std::wstring versionFileOf(UserContext* userContext) {
    ConfigureMgr* configure = userContext->getConfigureMgr();
    Configure* settings = configure != nullptr ? configure->getConfigure() : nullptr;
    if (settings == nullptr || settings->UserConfigPath.empty()) return std::wstring();
    const std::wstring& userFile = settings->UserConfigPath;
    const size_t cut = userFile.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return std::wstring();
    return userFile.substr(0, cut + 1) + patchstore::kVersionFileName;
}

}  // namespace

PatchstoreMgr* PatchstoreMgr::getInstance(UserContext* userContext) {
    // The lock covers only the pointer; a caller must stop using the returned object before
    // release() deletes it.
    std::lock_guard<std::mutex> hold(instanceLock);
    if (!instance && userContext != nullptr) instance.reset(new PatchstoreMgrImpl(versionFileOf(userContext)));
    return instance.get();
}

void PatchstoreMgr::release() {
    std::lock_guard<std::mutex> hold(instanceLock);
    instance.reset();
}
