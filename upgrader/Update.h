#pragma once
// The update logic: the server's update information, the installed and offered versions, and the
// download, unpacking, check and start of a new installer.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cloudwire/model/Configure.h"

namespace upgrader {

class CUpdate {
public:
    // settings: the server manager's record, borrowed for the life of this object.
    explicit CUpdate(Configure* settings);
    virtual ~CUpdate();
    CUpdate(const CUpdate&) = delete;
    CUpdate& operator=(const CUpdate&) = delete;

    // Keeps the token, fetches the update information and answers whether the offered version is
    // newer than the installed one.
    bool IsUpgrade(const std::string& token, int32_t period, int32_t start);
    // Rewrites the information file from the server's update information.
    void GetUpdateInfo();
    // "MainVersion" of the setting key (HKLM, else HKCU); empty when neither holds it.
    std::wstring GetMainVersion();
    // 0 for an "UpdateType" of exactly "0" (installer argument "/U"), else 1 ("/F").
    int GetUpdateType();
    // The message of the system's language with "|" as line breaks, in the ANSI code page.
    std::string GetUpdateMsg();
    // Download, unpacking, check and start of the installer, on a thread of its own; returns when
    // that is over. Calls run one at a time.
    void Upgrade();
    // 0, or -1 when the download or the unpacking failed.
    int UpgradeThread();
    bool DownloadPackage();
    bool UnzipPackage();
    // Starts the first ".exe" of the package folder with "/U" or "/F" once its signature shows the
    // accepted publisher; nothing starts otherwise.
    bool StartInstall();
    // The files (no folders) directly in the folder, in the order of the search.
    std::vector<std::wstring> GetFileList(const std::wstring& folder);

    // The private folder of this object (mode 0700, made on first need) and what lives in it.
    std::wstring workFolder();
    const std::wstring& informationFile() const { return informationFile_; }
    const std::wstring& packageFolder() const { return packageFolder_; }

private:
    std::wstring readInformation(const std::wstring& key);
    int updateType();

    // IsUpgrade, GetUpdateType, GetUpdateMsg and Upgrade take it, one at a time: the server's two
    // workers share this object. The steps they call run under it.
    std::mutex mutex_;
    std::wstring workFolder_;
    std::wstring informationFile_;
    std::wstring offeredVersion_;
    std::wstring installedVersion_;
    std::wstring packageFolder_;
    std::wstring packageFile_;
    std::string token_;
    int32_t tokenPeriod_ = 0;
    int32_t tokenStart_ = 0;
    Configure* settings_;
};

}  // namespace upgrader
