/*
 * Gathers the program's logs into a zip and sends waiting zips to the fault-report service.
 * collectLogs runs on the caller's thread: it writes the description, has the tray manager make
 * the zip, moves zips to the upload folder, cleans up and posts the semaphore. uploadLoop runs on
 * the manager's own thread, wakes on that semaphore and hands the zips to uploadOne, which deletes
 * a zip once it is sent. The destructor ends both kinds of wait, the one on the semaphore and the
 * timed ones on stopSignal_, before it joins the thread. Zips left from an earlier run stay in the
 * upload folder until the semaphore is next posted.
 */
#include "zivra/shell/FaultReportMgr.h"

#include <json/json.h>
#include <openssl/evp.h>

#include <algorithm>
#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/transform_width.hpp>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/NetworkMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "platform/clock/Clock.h"
#include "platform/fs/FileSystem.h"
#include "platform/ini/Ini.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/win/LastError.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/shell/NotifyIconMgr.h"
#include "zivra/shell/UiThreadRelay.h"

namespace Vessa {

namespace {

// The constructor creates the semaphore under this name and collectLogs opens it again by the same
// name, so both must use this constant.
const wchar_t* const kSemaphoreName = L"FaultReportSemaphore";
// Must stay in lower case: isCollectedName compares it with a lowered name.
const wchar_t* const kDescriptionName = L"discription.json";
const char* const kModule = "FaultReport";
const int kAttempts = 3;
// A zip that fails all three attempts costs 126 seconds of waiting: 2 seconds after each attempt
// and 60 more after the first and the second.
const int kAfterAttemptMs = 2000;
const int kAfterFailureMs = 60000;
const int kBeforeCopyMs = 2000;

// Guards the pointer below, not the object it points to; a caller of current() must not keep using
// the pointer across release().
std::mutex instanceLock;
FaultReportMgr* instance = nullptr;

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the tail.
bool endsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::wstring lowered(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// A missing file, section or key gives an empty string through the default argument, which
// makeUploadAuth then answers with an empty value. The buffer holds 1023 characters and the
// terminator; a longer value is cut there.
std::string iniValue(const std::wstring& file, const wchar_t* key) {
    std::vector<wchar_t> buffer(1024);
    GetPrivateProfileStringW(L"FAULTREPORT", key, L"", buffer.data(), static_cast<DWORD>(buffer.size()),
                             file.c_str());
    return wstringToUtf8(buffer.data());
}

}  // namespace

// Only builds the paths and creates nothing. The collection folders sit beside the data folder,
// not in it, so zips never mix with the logs being collected.
FaultReportFolders faultReportFolders() {
    FaultReportFolders folders;
    const std::wstring local = getLocalAppDataPath();
    folders.dataFolder = local + L"\\Zivra";
    folders.collectionRoot = local + L"\\Zivra_LogsAndZip";
    folders.logFolder = folders.collectionRoot + L"\\Zivra_Log";
    folders.uploadFolder = folders.collectionRoot + L"\\Zivra_LogZip";
    return folders;
}

bool isCollectedName(const std::wstring& name) {
    const std::wstring lower = lowered(name);
    if (lower == kDescriptionName) return true;
    // The length test refuses a bare ".log" or ".dmp", which has no name before its extension.
    if (endsWith(lower, L".log") || endsWith(lower, L".dmp")) return lower.size() > 4;
    // Rolled archives of a log: "<name>.log.<n>" (zipped ones are taken with their log only).
    const size_t at = lower.rfind(L".log.");
    // The last ".log." counts, and position 0 would mean an empty log name. For "app.log.12" it is
    // found at 3, the rest starts at 8 and is "12", so the name is taken; "app.log.3.zip" leaves
    // "3.zip" and is refused.
    if (at == std::wstring::npos || at == 0) return false;
    const std::wstring rest = lower.substr(at + 5);
    return !rest.empty() &&
           std::all_of(rest.begin(), rest.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// ---- construction and the process-wide instance ----

FaultReportMgr::FaultReportMgr(UserContext* context, NotifyIconMgr* tray, DuiLib::CPaintManagerUI* manager)
    : notifyIconMgr(tray), userContext(context), paintManager(manager) {
    const FaultReportFolders folders = faultReportFolders();
    dataFolder = folders.dataFolder;
    collectionRoot = folders.collectionRoot;
    logFolder = folders.logFolder;
    uploadFolder = folders.uploadFolder;
    // The collections hold the user's logs: private from their first moment.
    for (const std::wstring* folder : {&collectionRoot, &logFolder, &uploadFolder}) {
        // The root comes first in the list since the other two lie inside it. A folder that exists
        // already is left with the access rights it has.
        if (!isDirectory(*folder)) createOwnerOnlyDirectories(*folder);
    }
    // A named object lives only while some process holds it, so no stale one can be left over;
    // it sits in the user's own runtime folder, out of other users' reach.
    semaphore_ = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, kSemaphoreName);
    // The object stays usable without the semaphore: collections still run, while uploadLoop only
    // idles in one-second waits and sends nothing.
    if (semaphore_ == nullptr) {
        CLogAssist::WriteLog("Vessa::FaultReportMgr::FaultReportMgr", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "Failed to create the semaphore");
    }
    // The thread starts last, because uploadLoop reads running, the folders and the semaphore at
    // once and would return if running were still false.
    running = true;
    showNotices = false;
    uploadThread = std::thread(&FaultReportMgr::uploadLoop, this);
}

FaultReportMgr::~FaultReportMgr() {
    {
        // The flag changes under the lock that sleepUnlessStopping holds while it tests it;
        // otherwise the change could fall between that test and the wait, and the notification
        // would be lost.
        std::lock_guard<std::mutex> hold(stopLock_);
        running = false;
    }
    stopSignal_.notify_all();
    // The thread may be blocked on the semaphore instead of the condition variable, so it needs
    // this post as well; it then sees running false and returns.
    if (semaphore_ != nullptr) ReleaseSemaphore(semaphore_, 1, nullptr);
    if (uploadThread.joinable()) uploadThread.join();
    // Closed only after the join, since the thread waits on this handle until it ends.
    if (semaphore_ != nullptr) CloseHandle(semaphore_);
}

// The arguments count only for the call that makes the manager; later calls get the existing one
// and their arguments are ignored.
FaultReportMgr* FaultReportMgr::getInstance(UserContext* context, NotifyIconMgr* tray,
                                            DuiLib::CPaintManagerUI* manager) {
    std::lock_guard<std::mutex> hold(instanceLock);
    if (instance == nullptr) instance = new FaultReportMgr(context, tray, manager);
    return instance;
}

FaultReportMgr* FaultReportMgr::current() {
    std::lock_guard<std::mutex> hold(instanceLock);
    return instance;
}

void FaultReportMgr::release() {
    FaultReportMgr* gone = nullptr;
    {
        std::lock_guard<std::mutex> hold(instanceLock);
        // The pointer is taken out under the lock but deleted outside it. The destructor waits for
        // the upload thread, perhaps for a whole running upload, and current() can meanwhile
        // return null without blocking.
        std::swap(gone, instance);
    }
    delete gone;
}

// ---- one collection ----

std::string FaultReportMgr::descriptionText(const std::string& faultDate, const std::string& clientVersion,
                                            const std::string& account) {
    // Each value goes through the JSON writer, so quotes, backslashes and control characters in a
    // name keep the file valid.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    // Returns the text with its surrounding quotes: a"b becomes "a\"b". The lines below therefore
    // add quotes around the keys only.
    auto quoted = [&](const std::string& text) { return Json::writeString(builder, Json::Value(text)); };
    std::string out = "{\r\n";
    out += "\t\"osInfo\":" + quoted("pc") + ",\r\n";
    out += "\t\"faultDate\":" + quoted(faultDate) + ",\r\n";
    out += "\t\"clientVersion\":" + quoted(clientVersion) + ",\r\n";
    out += "\t\"account\":" + quoted(account) + ",\r\n";
    out += "\t\"description\":" + quoted("") + "\r\n";
    out += "}";
    return out;
}

void FaultReportMgr::notice(int type, const wchar_t* key) {
    if (paintManager == nullptr) return;
    DuiLib::CPaintManagerUI* manager = paintManager;
    const std::wstring text = key;
    // Captures copies and not this, because the closure is handed to the relay and must not depend
    // on the manager or on the caller's key still being there.
    auto show = [manager, type, text] {
        SimpleNoticeFrame strip(manager);
        strip.showNotice(type, text);
    };
    // Without a tray manager or its relay the notice is dropped; nothing else waits for it.
    if (notifyIconMgr != nullptr && notifyIconMgr->relay != nullptr) notifyIconMgr->relay->post(show);
}

bool FaultReportMgr::sleepUnlessStopping(int milliseconds) {
    std::unique_lock<std::mutex> hold(stopLock_);
    // The predicate is tested under the lock, so a stop requested before the call returns true at
    // once. Every longer pause of the upload thread goes through here, which keeps the
    // destructor's join short.
    return zplat::clockWaitFor(stopSignal_, hold, zplat::ClockDuration(milliseconds),
                               [this] { return !running; });
}

void FaultReportMgr::recordCollected(std::vector<std::wstring> names) {
    std::lock_guard<std::mutex> hold(collectedLock_);
    lastCollected_ = std::move(names);
}

std::vector<std::wstring> FaultReportMgr::lastCollected() const {
    std::lock_guard<std::mutex> hold(collectedLock_);
    return lastCollected_;
}

int FaultReportMgr::collectLogs() {
    // Two jobs (the tray's and the main window's) share the folders: one collection at a time.
    static std::mutex collectionLock;
    std::lock_guard<std::mutex> one(collectionLock);
    collecting_ = true;
    // From the first collection on, uploadOne also shows the result of its attempts to the user.
    showNotices = true;

    // Both stay empty when there is no user context or manager; the description is written all the
    // same.
    std::string version, account;
    if (userContext != nullptr) {
        if (ConfigureMgr* settings = userContext->getConfigureMgr()) {
            Configure copy;
            settings->copyConfigure(copy);
            version = wstringToUtf8(copy.Version);
        }
        if (UserInfoMgr* user = userContext->getUserInfoMgr())
            account = wstringToUtf8(user->getDisplayName());
    }
    if (!isDirectory(dataFolder)) createOwnerOnlyDirectories(dataFolder);
    // Must be written before the zip is made, since isCollectedName counts the description among
    // the files of a collection.
    writeFile(dataFolder + L"\\" + kDescriptionName, descriptionText(localTimeStamp(), version, account));

    notice(1, L"msg_collect_logs");
    // The result is ignored on purpose of flow: a stop shortens this pause but the collection
    // still runs through to its clean-up and its post.
    sleepUnlessStopping(kBeforeCopyMs);

    std::vector<std::wstring> collected;
    // Zero means that the zip was made; without a tray manager the -1 takes the failure path.
    const int made = notifyIconMgr != nullptr ? notifyIconMgr->CollectLogsWrapprt(&collected) : -1;
    // A failed collection records an empty list, so lastCollected() never shows the names of an
    // earlier zip or of a half-made one.
    recordCollected(made == 0 ? collected : std::vector<std::wstring>());
    notice(made == 0 ? 0 : 4, made == 0 ? L"msg_collect_logs_successful" : L"msg_collect_logs_failed");

    // Every zip of the log folder waits in the upload folder, older ones left by a failed move too.
    collectList.clear();
    // The listing is complete before the first move, so the moves cannot disturb the search that
    // produces it.
    if (listAFolder(logFolder, L"*.zip", collectList) == 0) {
        for (const std::wstring& name : collectList) moveAFile(logFolder, uploadFolder, name);
    }
    collectList.clear();

    // The clean-up deletes what a made zip holds, and nothing else: the current logs stay, and
    // nothing is deleted when no zip was made.
    int failedDeletions = 0;
    if (made == 0) {
        for (const std::wstring& name : lastCollected()) {
            const std::wstring lower = lowered(name);
            // Finished files go and live ones stay: "app.log.3" and "x.dmp" are deleted, "app.log"
            // is kept. The lowered copy serves the test only; the deletion uses the name as
            // recorded.
            const bool rolled = lower.find(L".log.") != std::wstring::npos;
            if (!rolled && !endsWith(lower, L".dmp")) continue;
            if (deleteAFile(dataFolder, name) != 0) ++failedDeletions;
        }
    }
    // The description belongs to this one collection, so it goes whether or not a zip was made.
    if (deleteAFile(dataFolder, kDescriptionName) != 0) ++failedDeletions;

    // Posted even after a failed collection, which gives zips still waiting in the upload folder
    // another pass. The object's own handle serves when the name cannot be opened.
    if (HANDLE wake = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, kSemaphoreName)) {
        ReleaseSemaphore(wake, 1, nullptr);
        CloseHandle(wake);
    } else if (semaphore_ != nullptr) {
        ReleaseSemaphore(semaphore_, 1, nullptr);
    }
    collecting_ = false;
    // Zero or negative, counting deletions only: two files that could not be deleted give -2.
    // Whether a zip was made shows in the notice and in lastCollected().
    return -failedDeletions;
}

// ---- the upload thread ----

void FaultReportMgr::uploadLoop() {
    for (;;) {
        // Blocks until a collection (or the stop) posts the semaphore.
        if (semaphore_ == nullptr || WaitForSingleObject(semaphore_, INFINITE) != WAIT_OBJECT_0) {
            // Keeps a missing semaphore or a failing wait from turning the loop into a busy spin,
            // and still answers a stop.
            if (sleepUnlessStopping(1000)) return;
            continue;
        }
        // The destructor's post looks like any other, so the flag decides whether there is work.
        // It is tested again before each zip, as one upload can take minutes.
        if (!running) return;
        uploadList.clear();
        if (listAFolder(uploadFolder, L"*.zip", uploadList) == 0) {
            for (const std::wstring& name : uploadList) {
                if (!running) return;
                if (std::find(setAside_.begin(), setAside_.end(), name) != setAside_.end()) continue;
                if (!uploadOne(name)) break;  // the others wait for the next collection
            }
        }
        uploadList.clear();
    }
}

// The result steers the pass in uploadLoop: true means that this zip is settled, either sent or
// set aside, and the next may follow; false ends the pass.
bool FaultReportMgr::uploadOne(const std::wstring& name) {
    std::vector<char> bytes;
    if (!readFile(uploadFolder + L"\\" + name, bytes)) {
        // Set aside once: renamed out of the "*.zip" listing where it can be, remembered where not.
        CLogAssist::WriteLog("Vessa::FaultReportMgr::uploadLoop", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "Failed to read the zip %s, set aside",
                             wstringToUtf8(name).c_str());
        const std::wstring folder = uploadFolder + L"\\";
        if (!MoveFileW((folder + name).c_str(), (folder + name + L".unreadable").c_str()))
            setAside_.push_back(name);
        return true;
    }
    if (userContext == nullptr) return false;
    // Settings are read afresh for each zip, so a changed address or account applies from the next
    // one without a restart.
    Configure settings;
    if (ConfigureMgr* manager = userContext->getConfigureMgr()) manager->copyConfigure(settings);
    const std::string fileName = wstringToUtf8(name);
    const std::string address = wstringToUtf8(settings.FaultReportUrl);
    const std::string account = wstringToUtf8(settings.UserName);
    const std::string version = wstringToUtf8(settings.Version);
    const std::string authText = iniValue(settings.ConfigPath, L"AuthText");
    const std::string authSuffix = iniValue(settings.ConfigPath, L"AuthKeySuffix");

    NetworkMgr* network = userContext->getNetworkMgr();
    RestClient* client = network != nullptr ? network->getRestClient(0) : nullptr;
    if (client == nullptr) return false;
    // Made only once the client is known not to be null, and kept in scope until the function
    // returns, so it covers all attempts.
    ConnectionGuarder giveBack(userContext, client);
    bool sent = false;
    for (int attempt = 1; attempt <= kAttempts && !sent; ++attempt) {
        // Made anew for each attempt, because the key contains the UTC date and the waits between
        // attempts can cross midnight.
        const std::string auth = makeUploadAuth(authText, authSuffix, utcDateStamp());
        const int result =
            client->uploadLogZip(account, version, fileName, bytes.empty() ? nullptr : bytes.data(),
                                 static_cast<int64_t>(bytes.size()), auth, address);
        if (sleepUnlessStopping(kAfterAttemptMs)) return false;
        if (result == 0) {
            sent = true;
            if (showNotices) notice(0, L"msg_upload_logs_successful");
        } else {
            if (showNotices) notice(4, L"msg_upload_logs_failed");
            // No long wait after the last attempt, since nothing follows it.
            if (attempt < kAttempts && sleepUnlessStopping(kAfterFailureMs)) return false;
        }
    }
    if (!sent) return false;
    deleteAFile(uploadFolder, name);
    return true;
}

// ---- file helpers ----

int FaultReportMgr::listAFolder(const std::wstring& folder, const std::wstring& pattern,
                                std::list<std::wstring>& names) {
    // Appends bare names without the folder and does not clear the list, so callers clear it
    // first.
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    // FindFirstFileW also fails when nothing matches, so an empty folder gives -1 too; the callers
    // take that as nothing to do.
    if (search == INVALID_HANDLE_VALUE) {
        CLogAssist::WriteLog("Vessa::FaultReportMgr::listAFolder", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "Failed to list folder, %s",
                             wstringToUtf8(folder).c_str());
        return -1;
    }
    // The first match came with the opening call, hence the test at the end of the loop.
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return 0;
}

int FaultReportMgr::moveAFile(const std::wstring& sourceFolder, const std::wstring& targetFolder,
                              const std::wstring& name) {
    const std::wstring source = sourceFolder + L"\\" + name;
    if (MoveFileW(source.c_str(), (targetFolder + L"\\" + name).c_str())) return 0;
    // Taken before the log call, which could change the thread's last error. The code is also the
    // result, so zero means success here and in deleteAFile.
    const DWORD error = GetLastError();
    CLogAssist::WriteLog("Vessa::FaultReportMgr::moveAFile", __LINE__, kModule, loglevel::kError,
                         static_cast<int>(error), "Failed to move file, %s", wstringToUtf8(source).c_str());
    return static_cast<int>(error);
}

int FaultReportMgr::deleteAFile(const std::wstring& folder, const std::wstring& name) {
    const std::wstring path = folder + L"\\" + name;
    if (DeleteFileW(path.c_str())) return 0;
    const DWORD error = GetLastError();
    CLogAssist::WriteLog("Vessa::FaultReportMgr::deleteAFile", __LINE__, kModule, loglevel::kError,
                         static_cast<int>(error), "Failed to delete file, %s", wstringToUtf8(path).c_str());
    return static_cast<int>(error);
}

bool FaultReportMgr::readFile(const std::wstring& path, std::vector<char>& bytes) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The share mode allows other readers only, so the open fails while another handle has the
    // file open for writing.
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char block[65536];
    DWORD got = 0;
    bool ok = true;
    for (;;) {
        // A successful read of zero bytes is the end of the file; a failed read is an error and
        // leaves the part read so far in bytes, so the result must be checked first.
        if (!ReadFile(file, block, sizeof block, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), block, block + got);
    }
    CloseHandle(file);
    return ok;
}

bool FaultReportMgr::writeFile(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS replaces an older file of that name, and share mode 0 keeps others out until
    // it is closed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // An empty text succeeds with an empty file; a write of fewer bytes than asked counts as a
    // failure.
    const bool ok = bytes.empty() ||
                    (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size());
    CloseHandle(file);
    return ok;
}

std::string FaultReportMgr::utcDateStamp() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    char text[40];
    // Zero-padded to eight digits, so March 5 ends in "0305". makeUploadAuth relies on this fixed
    // length for its key.
    std::snprintf(text, sizeof text, "%04d%02d%02d", now.wYear, now.wMonth, now.wDay);
    return text;
}

std::string FaultReportMgr::localTimeStamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

std::string FaultReportMgr::base64Encode(const std::string& bytes) {
    using namespace boost::archive::iterators;
    using Encoder = base64_from_binary<transform_width<std::string::const_iterator, 6, 8>>;
    std::string out(Encoder(bytes.begin()), Encoder(bytes.end()));
    // The iterators yield no padding, so it is added here: 16 bytes give 22 characters, 16 % 3 is
    // 1, and two "=" bring them to 24.
    out.append((3 - bytes.size() % 3) % 3, '=');
    return out;
}

std::string FaultReportMgr::makeUploadAuth(const std::string& plaintext, const std::string& keySuffix,
                                           const std::string& utcDate) {
    const std::string key = utcDate + keySuffix;
    // AES-128 reads exactly 16 bytes from the key and from the IV, so any other length must stop
    // here. With the eight digits of the date, the suffix has to be eight bytes long.
    if (plaintext.empty() || keySuffix.empty() || key.size() != 16) return std::string();
    const std::string iv(key.rbegin(), key.rend());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher(EVP_CIPHER_CTX_new(),
                                                                           EVP_CIPHER_CTX_free);
    if (!cipher) return std::string();
    // Padding adds between 1 and 16 bytes, so 16 spare bytes are enough. A text of 20 bytes gets a
    // buffer of 36, encrypts to 32, and the resize below drops the rest before the Base64 step
    // makes 44 characters.
    std::string out(plaintext.size() + 16, '\0');
    int first = 0, last = 0;
    auto* target = reinterpret_cast<unsigned char*>(&out[0]);
    // OpenSSL pads in the PKCS#7 manner, a whole block when the text fills its blocks.
    if (EVP_EncryptInit_ex(cipher.get(), EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
        EVP_EncryptUpdate(cipher.get(), target, &first,
                          reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(cipher.get(), target + first, &last) != 1) {
        return std::string();
    }
    out.resize(static_cast<size_t>(first + last));
    return base64Encode(out);
}

}  // namespace Vessa
