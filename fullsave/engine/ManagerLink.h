#pragma once
// The backup manager as the parts it serves reach it. Each part gets the link of the manager that
// made it, never a process-wide instance. The manager clears its link as its release begins:
// from then on a part still at work (a scan thread being stopped, the upload listener the transfer
// manager keeps after the backup manager has gone) finds no manager rather than one half torn
// down.
#include <atomic>
#include <memory>

class FullsaveMgr;

namespace Fullsave {

class ManagerLink {
public:
    explicit ManagerLink(FullsaveMgr* manager) : manager_(manager) {}
    ManagerLink(const ManagerLink&) = delete;
    ManagerLink& operator=(const ManagerLink&) = delete;

    // The manager; null once its release has begun.
    FullsaveMgr* get() const { return manager_.load(std::memory_order_acquire); }
    void clear() { manager_.store(nullptr, std::memory_order_release); }

private:
    std::atomic<FullsaveMgr*> manager_;
};

using ManagerLinkPtr = std::shared_ptr<const ManagerLink>;

// The manager of a link that may be missing (parts made without a manager, as in tests).
inline FullsaveMgr* managerOf(const ManagerLinkPtr& link) { return link ? link->get() : nullptr; }

}  // namespace Fullsave
