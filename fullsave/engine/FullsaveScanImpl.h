/*
 * Declares the scan driver: start() hands the work to one thread whose passes share a full-scan
 * object, while two atomic flags tell the callers how that thread stands. The virtual factories
 * let a subclass swap the scans used by the passes.
 */
#pragma once
#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "fullsave/engine/FullsaveScan.h"

class FullsaveFilterMgrImpl;
class FullsaveFullScan;
class FullsaveIncScan;
class FullsaveTaskDb;

class FullsaveScanImpl : public FullsaveScan {
public:
    explicit FullsaveScanImpl(UserContext* context, FullsaveDbMgr* databases = nullptr,
                              Fullsave::ManagerLinkPtr manager = nullptr);
    ~FullsaveScanImpl() override;

    int start() override;
    int stop(bool keep) override;
    bool isRunning() override;
    void reloadPaths() override;

protected:
    // The scans of one thread run; tests give their own.
    virtual std::unique_ptr<FullsaveFullScan> makeFullScan();
    virtual std::unique_ptr<FullsaveIncScan> makeIncScan();

private:
    void startAsync(int64_t remoteId, bool filterChanged);
    void fullPass(const std::map<std::wstring, int64_t>& volumes, int64_t remoteId, FullsaveFullScan& full);
    void incPass(int64_t remoteId, FullsaveFullScan& full);

    UserContext* context_;
    FullsaveDbMgr* databases_;
    const Fullsave::ManagerLinkPtr manager_;
    FullsaveTaskDb* taskDb_ = nullptr;
    std::unique_ptr<FullsaveFilterMgrImpl> filter_;
    boost::thread thread_;
    std::atomic<bool> running_{false};
    // True between a stop that did not wait and the join that follows in start() or stop(false);
    // running_ may already be false by then.
    std::atomic<bool> interrupted_{false};
};
