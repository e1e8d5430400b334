/*
 * Creates the databases on first request and hands out plain pointers that stay owned by the
 * manager. One lock guards the process-wide instance and another the databases inside a manager.
 * Destroying the manager, through resetInstance for example, invalidates every pointer it gave
 * out.
 */
#include "fullsave/db/FullsaveDbMgrImpl.h"

#include "cloudwire/model/Configure.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/db/FullsaveTaskDbImpl.h"

namespace {

std::mutex& instanceLock() {
    static std::mutex lock;
    return lock;
}

FullsaveDbMgr*& instancePointer() {
    static FullsaveDbMgr* instance = nullptr;
    return instance;
}

}  // namespace

FullsaveDbMgrImpl::FullsaveDbMgrImpl(UserContext* context, const Configure& configure)
    : context_(context), uploadFilterPeriod_(kDefaultUploadFilterPeriod) {
    takeSettings(&configure);
}

// Without a record the folder stays empty, so database names carry no folder, and the period keeps
// its default of 10080.
void FullsaveDbMgrImpl::takeSettings(const Configure* configure) {
    if (!configure) return;
    folder_ = configure->UserConfigFolder + L"\\";
    uploadFilterPeriod_ = configure->UploadFilterPeriod;
}

FullsaveDbMgrImpl::~FullsaveDbMgrImpl() {
    // In key order; each local database saves its job totals as it closes.
    for (auto& volume : volumes_) volume.second.reset();
    volumes_.clear();
    taskDb_.reset();
    context_ = nullptr;
    folder_.clear();
}

// Only the first character counts: "d:\photos" gives key "D" and the file local_D.db.
FullsaveLocalDb* FullsaveDbMgrImpl::getLocalDb(const std::wstring& volume) {
    std::wstring key = volume.substr(0, 1);
    // Drive letters name one volume whatever their case: "c:\" and "C:\" share local_C.db.
    if (!key.empty() && key[0] >= L'a' && key[0] <= L'z') key[0] = static_cast<wchar_t>(key[0] - L'a' + L'A');
    std::lock_guard<std::mutex> hold(createLock_);
    // A new key starts as a null entry; should the constructor throw, it stays null and the next
    // call tries again.
    std::unique_ptr<FullsaveLocalDb>& db = volumes_[key];
    if (!db) db.reset(new FullsaveLocalDbImpl(folder_ + L"local_" + key + L".db", uploadFilterPeriod_));
    return db.get();
}

FullsaveTaskDb* FullsaveDbMgrImpl::getTaskDb() {
    std::lock_guard<std::mutex> hold(createLock_);
    // The folder without its trailing backslash; the task database adds its own.
    if (!taskDb_)
        taskDb_.reset(
            new FullsaveTaskDbImpl(folder_.empty() ? folder_ : folder_.substr(0, folder_.size() - 1)));
    return taskDb_.get();
}

// The lock is held while `make` runs, so `make` must not ask for the instance itself: the mutex is
// not recursive.
FullsaveDbMgr* FullsaveDbMgrImpl::instance(UserContext* context,
                                           const std::function<FullsaveDbMgrImpl*(UserContext*)>& make) {
    std::lock_guard<std::mutex> hold(instanceLock());
    FullsaveDbMgr*& instance = instancePointer();
    if (!instance) instance = make(context);
    return instance;
}

void FullsaveDbMgrImpl::resetInstance() {
    std::lock_guard<std::mutex> hold(instanceLock());
    FullsaveDbMgr*& instance = instancePointer();
    delete instance;
    instance = nullptr;
}
