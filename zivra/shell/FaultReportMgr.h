#pragma once
// Vessa::FaultReportMgr: one collection of the logs for a fault report (the description file,
// the zip made by the tray manager, its move to the upload folder and the clean-up of what went
// into it), and the upload thread that sends every waiting zip to the fault-report service. The
// two meet through the upload folder and the named semaphore "FaultReportSemaphore", which
// counts the collections not yet handled. One instance per process.
//
// The authorisation value of an upload is made from two settings of the global Config.ini,
// [FAULTREPORT] "AuthText" and "AuthKeySuffix", which the service shares; without them the value
// is empty (and the service refuses the upload). Neither reaches a log.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dui/Dui.h"
#include "platform/win/Handle.h"

class UserContext;

namespace Vessa {

class NotifyIconMgr;

// The folders of a collection, from the local application data folder.
struct FaultReportFolders {
    std::wstring dataFolder;      // "<local>\Zivra": logs, dumps, the per-user folders
    std::wstring collectionRoot;  // "<local>\Zivra_LogsAndZip"
    std::wstring logFolder;       // "<root>\Zivra_Log": the zip is made here
    std::wstring uploadFolder;    // "<root>\Zivra_LogZip": zips waiting to be sent
};
FaultReportFolders faultReportFolders();

// Whether a name of the data folder belongs in a collection: the logs ("*.log"), their rolled
// archives ("*.log.<n>" and "*.log.<n>.zip") and the dumps ("*.dmp"), and the description file.
// Folders (the per-user data), settings, databases and everything else stay out.
bool isCollectedName(const std::wstring& name);

class FaultReportMgr {
public:
    FaultReportMgr(UserContext* userContext, NotifyIconMgr* notifyIconMgr,
                   DuiLib::CPaintManagerUI* paintManager);
    // Stops the upload thread and waits for it.
    ~FaultReportMgr();
    FaultReportMgr(const FaultReportMgr&) = delete;
    FaultReportMgr& operator=(const FaultReportMgr&) = delete;

    // The process-wide manager: made once (under a lock) with these arguments on the first call.
    static FaultReportMgr* getInstance(UserContext* userContext, NotifyIconMgr* notifyIconMgr,
                                       DuiLib::CPaintManagerUI* paintManager);
    // The manager made, or null.
    static FaultReportMgr* current();
    // Stops and deletes the process-wide manager (before its tray manager goes).
    static void release();

    // One collection on the calling thread: minus the number of files the clean-up failed to delete.
    int collectLogs();

    // ---- file helpers (folder + "\" + name) ----
    int listAFolder(const std::wstring& folder, const std::wstring& pattern, std::list<std::wstring>& names);
    int moveAFile(const std::wstring& sourceFolder, const std::wstring& targetFolder,
                  const std::wstring& name);
    int deleteAFile(const std::wstring& folder, const std::wstring& name);
    // The whole file; false when it cannot be opened or read.
    static bool readFile(const std::wstring& path, std::vector<char>& bytes);
    static bool writeFile(const std::wstring& path, const std::string& bytes);
    static std::string utcDateStamp();
    static std::string localTimeStamp();
    static std::string base64Encode(const std::string& bytes);
    // AES-128-CBC of the plaintext (PKCS#7 padding) with the key "<UTC date><suffix>" and that key
    // reversed as the IV, in Base64; empty when the plaintext or the suffix is empty.
    static std::string makeUploadAuth(const std::string& plaintext, const std::string& keySuffix,
                                      const std::string& utcDate);
    // The description file's text (seven lines, CR LF between them), valid JSON for any name.
    static std::string descriptionText(const std::string& faultDate, const std::string& clientVersion,
                                       const std::string& account);

    // The names that the last collection put into its zip (relative to the data folder).
    std::vector<std::wstring> lastCollected() const;
    // Set while a collection runs (between the description and the clean-up).
    bool collecting() const { return collecting_; }

    std::list<std::wstring> collectList;
    std::list<std::wstring> uploadList;
    std::wstring logFolder;
    std::wstring uploadFolder;
    std::wstring collectionRoot;
    std::wstring dataFolder;
    std::thread uploadThread;
    std::atomic<bool> running{false};
    std::atomic<bool> showNotices{false};
    NotifyIconMgr* notifyIconMgr;
    UserContext* userContext;
    DuiLib::CPaintManagerUI* paintManager;

private:
    void uploadLoop();
    // Sends one zip with up to three attempts; true when it went.
    bool uploadOne(const std::wstring& name);
    // A strip notice of the main window, shown on the UI thread.
    void notice(int type, const wchar_t* key);
    // Sleeps on the wait clock; true when the manager is stopping.
    bool sleepUnlessStopping(int milliseconds);
    void recordCollected(std::vector<std::wstring> names);

    HANDLE semaphore_ = nullptr;
    std::mutex stopLock_;
    std::condition_variable stopSignal_;
    mutable std::mutex collectedLock_;
    std::vector<std::wstring> lastCollected_;
    std::atomic<bool> collecting_{false};
    // Zips that could not be read are set aside once (logged) and not tried again.
    std::vector<std::wstring> setAside_;
};

}  // namespace Vessa
