/*
 * Finds out whether the server offers a newer version, then fetches, checks and starts its
 * installer. IsUpgrade comes first: it stores the token and writes the server's answer to an
 * information file, from which the update type and message are read later. Upgrade then downloads
 * the package with the same token, unpacks it and starts the installer only if its signature is
 * valid. Information file and package lie in one private folder that the object makes on first
 * need. The entry points that take the mutex hold it throughout, so the helpers they call must not
 * lock it again.
 */
#include "upgrader/Update.h"

#include <boost/thread/thread.hpp>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/LoginInfo.h"
#include "common/foundation/CInIHelper.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "platform/fs/FileSystem.h"
#include "platform/hostinfo/Locale.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/process/SessionProcess.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "upgrader/InstallerSignature.h"
#include "upgrader/ModuleFolder.h"
#include "upgrader/PackageUnzip.h"
#include "upgrader/Version.h"
#include "zivra/ui_kit/FileUtility.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/TextUtility.h"

namespace upgrader {

namespace {

const char kModule[] = "Update";

std::string ansi(const std::wstring& text) { return zplat::wideToAnsi(text); }

// The whole file, read without following a link; false when it cannot be read.
bool readWholeFile(const std::wstring& path, std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // When the file cannot be opened, bytes keeps what the caller had in it; it is cleared only
    // after this.
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char buffer[65536];
    DWORD read = 0;
    bool ok = true;
    while (true) {
        if (!ReadFile(file, buffer, sizeof(buffer), &read, nullptr)) {
            // What was read before the error stays in bytes, so only a true result means the whole
            // file.
            ok = false;
            break;
        }
        if (read == 0) break;
        bytes.append(buffer, read);
    }
    CloseHandle(file);
    return ok;
}

bool writeUtf16File(const std::wstring& path, const std::wstring& text) {
    // CREATE_NEW fails when anything already has this name, so an old file must be deleted first
    // and a file or link put there is never written to.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The mark of little-endian UTF-16, low byte first: U+4E2D is written as 2D 4E. The length is
    // given because the text is bytes and not a C string.
    std::string bytes("\xFF\xFE", 2);
    for (char16_t unit : zplat::wideToUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

std::wstring temporaryFolder() {
    wchar_t buffer[4096] = {0};
    const DWORD length = GetTempPathW(4096, buffer);
    std::wstring folder(buffer, length);
    // Callers append names directly, so a path that is not empty must end with a separator.
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

// The publisher certificate that installers must be signed with: "PublisherCertificate" of
// section "UpdateService" in the service's UpdateService.ini, a path (relative ones against the
// service folder). Empty when none is set.
std::wstring publisherCertificatePath() {
    const std::wstring folder = getModuleFolder();
    CInIHelper ini(folder + L"UpdateService.ini");
    std::wstring path = ini.readString(L"UpdateService", L"PublisherCertificate", L"");
    if (path.empty()) return path;
    // "C:\keys\p.pem" and "\keys\p.pem" are taken as they stand; "keys\p.pem" is put behind the
    // service folder. Reading path[0] needs the test for empty above.
    const bool absolute = (path.size() > 1 && path[1] == L':') || path[0] == L'\\';
    return absolute ? path : folder + path;
}

class HandleGuard {
public:
    explicit HandleGuard(HANDLE handle) : handle_(handle) {}
    ~HandleGuard() {
        // Both failure values are accepted, since CreateFileW reports INVALID_HANDLE_VALUE while
        // the calls guarded in StartInstall are tested for null.
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

CUpdate::CUpdate(Configure* settings) : settings_(settings) {}

CUpdate::~CUpdate() = default;

std::wstring CUpdate::workFolder() {
    // Once made, the folder serves the object for good, so the information file and the package
    // share it. A failure is not remembered; the next call tries again.
    if (!workFolder_.empty()) return workFolder_;
    // A folder of this object's own, made fresh, never a link, that no other account can enter:
    // the information file and the package must not be planted or swapped by anyone else.
    const std::wstring temp = temporaryFolder();
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::wstring folder = temp + L"ZivraUpdate-" + Vessa::createGuid();
        // Creation fails for a name already taken, so an existing folder or link is never adopted.
        // The next attempt uses a new name.
        if (!CreateDirectoryW(folder.c_str(), nullptr)) continue;
        if (!zplat::restrictToOwner(folder)) {
            // A folder that could not be closed to others is given up and not used.
            RemoveDirectoryW(folder.c_str());
            continue;
        }
        workFolder_ = folder + L"\\";
        return workFolder_;
    }
    CLogAssist::WriteLog("CUpdate::workFolder", __LINE__, kModule, loglevel::kError,
                         static_cast<int>(GetLastError()), "can not make the private folder of the update");
    return std::wstring();
}

bool CUpdate::IsUpgrade(const std::string& token, int32_t period, int32_t start) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept beyond this call because DownloadPackage signs in with the same values.
    token_ = token;
    tokenPeriod_ = period;
    tokenStart_ = start;
    GetUpdateInfo();
    offeredVersion_ = readInformation(L"Version");
    installedVersion_ = GetMainVersion();
    CLogAssist::WriteLog("CUpdate::IsUpgrade", __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                         "get old version=%s ,new version=%s ,ini = %s", ansi(installedVersion_).c_str(),
                         ansi(offeredVersion_).c_str(), ansi(informationFile_).c_str());
    // Either version may be unknown, after a failed request or when no version is registered, and
    // then nothing is offered.
    if (offeredVersion_.empty() || installedVersion_.empty()) return false;
    // Equal versions are no upgrade. Compared as CVersion and not as text, where "10.0" would sort
    // before "9.0".
    return CVersion(offeredVersion_) > CVersion(installedVersion_);
}

void CUpdate::GetUpdateInfo() {
    UpdateInfo info;
    // Starts as a failure, so that an exception before the assignment below does not look like
    // success.
    int result = resultcode::kOutOfMemory;
    try {
        TOKEN token;
        token.token = token_;
        token.lifetimeMinutes = tokenPeriod_;
        token.obtainedTick = static_cast<uint32_t>(tokenStart_);
        RestClient client(token, *settings_);
        result = client.getUpdateInfo(info);
    } catch (const std::exception& e) {
        CLogAssist::WriteLog("CUpdate::GetUpdateInfo", __LINE__, kModule, loglevel::kError,
                             resultcode::kOutOfMemory, "%s", e.what());
    }
    // A failure is logged but does not end the method: the information file is still replaced, so
    // that an earlier answer is not taken for this one.
    if (result != 0)
        CLogAssist::WriteLog("CUpdate::GetUpdateInfo", __LINE__, kModule, loglevel::kError, result,
                             "save the config file failed. ");
    CLogAssist::WriteLog("CUpdate::GetUpdateInfo", __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                         "getUpdateInfo=%d", result);
    const std::wstring folder = workFolder();
    if (folder.empty()) {
        // Without a file name readInformation returns empty texts, and so IsUpgrade answers false.
        informationFile_.clear();
        return;
    }
    informationFile_ = folder + L"UpgradeZivraBackUp.ini";
    // writeUtf16File creates only new files, so the last answer has to go first. On the first call
    // there is none, which is no error.
    if (!DeleteFileW(informationFile_.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return;
    const std::wstring text = utf8ToWString(info.versionInfo);
    CLogAssist::WriteLog("CUpdate::GetUpdateInfo", __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                         "updateInfo.versionInfo=%s", ansi(text).c_str());
    writeUtf16File(informationFile_, text);
}

std::wstring CUpdate::readInformation(const std::wstring& key) {
    // A missing file, a missing key and an empty value all look the same to the caller: an empty
    // text.
    if (informationFile_.empty()) return std::wstring();
    CInIHelper ini(informationFile_);
    return ini.readString(L"VERSION", key, L"");
}

std::wstring CUpdate::GetMainVersion() {
    std::wstring version;
    // The machine's value wins. The user's is asked for only when reading the machine's fails, not
    // when that one is empty.
    if (Vessa::readRegistryString(HKEY_LOCAL_MACHINE, Vessa::kSettingKey, L"MainVersion", version) == 0)
        return version;
    version.clear();
    if (Vessa::readRegistryString(HKEY_CURRENT_USER, Vessa::kSettingKey, L"MainVersion", version) == 0)
        return version;
    return std::wstring();
}

int CUpdate::GetUpdateType() {
    std::lock_guard<std::mutex> lock(mutex_);
    return updateType();
}

// Expects the mutex to be held. StartInstall needs this form: it runs on the worker while Upgrade
// holds the mutex and waits for it, so calling GetUpdateType there would block both for good.
int CUpdate::updateType() {
    const std::wstring type = readInformation(L"UpdateType");
    CLogAssist::WriteLog("CUpdate::GetUpdateType", __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                         "get wstrUpdateType =%s", ansi(type).c_str());
    // Only the exact text "0" gives 0; a missing value or any other text gives 1. StartInstall
    // turns 0 into "/U" and 1 into "/F".
    return type == L"0" ? 0 : 1;
}

std::string CUpdate::GetUpdateMsg() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::wstring text =
        readInformation(GetSystemDefaultUILanguage() == 2052 ? L"UpdateMsg_CN" : L"UpdateMsg_EN");
    std::wstring result;
    size_t bar;
    // The server's text marks line ends with a bar: "A|B|C" becomes A, B and C on three lines. The
    // last part has no bar behind it and is added after the loop.
    while ((bar = text.find(L'|')) != std::wstring::npos && bar != 0) {
        result += text.substr(0, bar) + L"\r\n";
        text = text.substr(bar + 1);
    }
    result += text;
    return wstringToAnsi(result);
}

void CUpdate::Upgrade() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The join makes this call block until the installer has been started or a step has failed,
    // but not until the installation ends. The mutex stays locked meanwhile, so the worker must
    // use only methods that do not take it. The worker's result is dropped; the outcome is found
    // in the log.
    boost::thread worker([this] { UpgradeThread(); });
    worker.join();
}

int CUpdate::UpgradeThread() {
    // The order matters: each step works on what the one before left in the package folder, and a
    // failure skips the rest.
    if (!DownloadPackage() || !UnzipPackage()) return resultcode::kFailed;
    StartInstall();
    return 0;
}

bool CUpdate::DownloadPackage() {
    const std::wstring folder = workFolder();
    if (folder.empty()) return false;
    packageFolder_ = folder + L"UpgradeZivraBackUp";
    // Leftovers of an earlier try must go, because StartInstall takes the first ".exe" it finds in
    // this folder and could pick an old one.
    if (isPathExist(packageFolder_)) Vessa::deletePath(packageFolder_);
    createDirectory(packageFolder_);
    packageFile_ = packageFolder_ + L"\\ZivraBackUp.zip";
    // As in GetUpdateInfo, an exception leaves this failure value in place.
    int result = resultcode::kOutOfMemory;
    try {
        TOKEN token;
        token.token = token_;
        token.lifetimeMinutes = tokenPeriod_;
        token.obtainedTick = static_cast<uint32_t>(tokenStart_);
        RestClient client(token, *settings_);
        result = client.downloadClient(ansi(packageFile_));
    } catch (const std::exception& e) {
        CLogAssist::WriteLog("CUpdate::DownloadPackage", __LINE__, kModule, loglevel::kError,
                             resultcode::kOutOfMemory, "%s", e.what());
    }
    if (result != 0) {
        CLogAssist::WriteLog("CUpdate::DownloadPackage", __LINE__, kModule, loglevel::kError, result,
                             "download the client package failed.");
        return false;
    }
    return true;
}

bool CUpdate::UnzipPackage() {
    if (!unzipToFolder(ansi(packageFile_), ansi(packageFolder_))) {
        CLogAssist::WriteLog("CUpdate::UnzipPackage", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "unpacking the package failed.");
        return false;
    }
    // The archive lies in the folder it was unpacked into and is no longer needed. Failing to
    // delete it does no harm, as StartInstall looks only at names that end in ".exe".
    DeleteFileW(packageFile_.c_str());
    return true;
}

// Lists the files directly in the folder with their full paths. Subfolders are not entered, so an
// installer is found only at the top level of the package. A folder that cannot be listed gives an
// empty list.
std::vector<std::wstring> CUpdate::GetFileList(const std::wstring& folder) {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return files;
    while (FindNextFileW(find, &data)) {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L".." || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        files.push_back(folder + L"\\" + name);
    }
    FindClose(find);
    return files;
}

bool CUpdate::StartInstall() {
    std::wstring installer;
    for (const std::wstring& file : GetFileList(packageFolder_)) {
        // The length test comes first because size() - 4 would wrap round to a huge position for a
        // shorter name.
        if (file.size() >= 4 && file.compare(file.size() - 4, 4, L".exe") == 0) {
            installer = file;
            break;
        }
    }
    if (installer.empty()) {
        CLogAssist::WriteLog("CUpdate::StartInstall", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "the package holds no installer.");
        return false;
    }
    // The file checked is the file that runs: it is opened once, read through that open file and
    // started from it, so nothing can be swapped in between.
    HandleGuard executable(zplat::openExecutable(installer));
    if (executable.get() == nullptr) {
        CLogAssist::WriteLog("CUpdate::StartInstall", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "can not open the installer %s",
                             ansi(installer).c_str());
        return false;
    }
    std::string content, signature, publisher;
    if (!zplat::readExecutable(executable.get(), content)) {
        CLogAssist::WriteLog("CUpdate::StartInstall", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "can not read the installer %s",
                             ansi(installer).c_str());
        return false;
    }
    // The signature lies beside the installer with ".p7s" added to the full name, as in
    // "setup.exe.p7s". The result is not tested: a missing file leaves the text empty, which the
    // check reports as no signature.
    readWholeFile(installer + L".p7s", signature);
    const std::wstring publisherPath = publisherCertificatePath();
    // Without a configured path publisher stays empty and the check answers NoPublisher, so a
    // service with no certificate set starts no installer at all.
    if (!publisherPath.empty()) readWholeFile(publisherPath, publisher);
    std::string reason;
    // This needs content to come from the open handle above; reading the installer again by its
    // path would undo the tie between the file checked and the file started.
    const SignatureCheck check = verifyInstallerSignature(content, signature, publisher, reason);
    if (check != SignatureCheck::Valid) {
        CLogAssist::WriteLog("CUpdate::StartInstall", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(check), "the installer %s is not started: %s",
                             ansi(installer).c_str(), reason.c_str());
        return false;
    }
    const std::wstring argument = updateType() == 0 ? L"/U" : L"/F";
    // Built for the log only. The start below takes the open file and the argument, not this text.
    const std::wstring commandLine = L"\"" + installer + L"\"     " + argument;
    CLogAssist::WriteLog("CUpdate::StartInstall", __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                         "StartInstall=%s", ansi(commandLine).c_str());
    DWORD pid = 0;
    // The guard only closes the handle and waits for nothing, so the installer runs on after this
    // method returns. The executable's handle is declared earlier and therefore stays open
    // throughout the start.
    HandleGuard process(zplat::startExecutable(executable.get(), {argument}, &pid));
    if (process.get() == nullptr) {
        CLogAssist::WriteLog("CUpdate::StartInstall", __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                             "CreateProcessW111=%d", static_cast<int>(GetLastError()));
        return false;
    }
    CLogAssist::WriteLog("CUpdate::StartInstall", __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                         "CreateProcessW=%d", static_cast<int>(GetLastError()));
    return true;
}

}  // namespace upgrader
