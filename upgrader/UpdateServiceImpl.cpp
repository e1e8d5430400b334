/*
 * Answers the Thrift calls by passing them to one CUpdate object, which does its own locking.
 * Upgrade keeps the calling worker busy until the update run is over, and GetUpdateProcess reports
 * a constant 0. Only the removal of old files is done here, as a recursive walk from the module
 * folder.
 */
#include "upgrader/UpdateServiceImpl.h"

#include <vector>

#include "platform/fs/FileSystem.h"
#include "upgrader/ModuleFolder.h"

namespace upgrader {

CUpdateServiceImpl::CUpdateServiceImpl(Configure* settings)
    : settings_(settings), update_(new CUpdate(settings)) {}

CUpdateServiceImpl::~CUpdateServiceImpl() = default;

bool CUpdateServiceImpl::IsUpgrade(const std::string& token, const int32_t period, const int32_t start) {
    return update_->IsUpgrade(token, period, start);
}

int32_t CUpdateServiceImpl::GetUpdateType() { return update_->GetUpdateType(); }

void CUpdateServiceImpl::Upgrade() { update_->Upgrade(); }

int32_t CUpdateServiceImpl::GetUpdateProcess() { return 0; }

void CUpdateServiceImpl::GetUpdateMsg(std::string& result) { result = update_->GetUpdateMsg(); }

void CUpdateServiceImpl::DeleteOldFile() { deleteOldFiles(getModuleFolder()); }

void CUpdateServiceImpl::deleteOldFiles(const std::wstring& folder) {
    const std::wstring prefix = !folder.empty() && folder.back() == L'\\' ? folder : folder + L"\\";
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((prefix + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    // The whole listing is taken and the search closed before anything is deleted, so deletions
    // cannot disturb the search and no handle stays open during the recursion.
    std::vector<WIN32_FIND_DATAW> entries;
    do {
        entries.push_back(data);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    for (const WIN32_FIND_DATAW& entry : entries) {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = prefix + name;
        const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A linked folder may lie anywhere: its files are not the service's to delete.
            if (!link) deleteOldFiles(path);
        } else if (path.find(L".old") != std::wstring::npos) {
            DeleteFileW(path.c_str());  // a link goes as itself; a failure is left alone
        }
    }
}

}  // namespace upgrader
