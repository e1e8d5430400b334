/*
 * Records how a finished task ended and picks what to run again. taskCompleted drops the task from
 * runningTasks_, adjusts the count and pending flag of its side (backup or normal), then adds,
 * updates or removes the item's entry in retryTasks_. getDetailNodesByRetryTasks looks only at the
 * head entry and, when it may run, hands out its item and moves the entry to the back.
 * taskCompleted takes lock_ itself; the retry list functions take no lock and rely on the caller
 * holding it.
 */
#include <algorithm>
#include <vector>

#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/transfer/TransGroup.h"
#include "common/transfer/TransTaskSchedulerImpl.h"
#include "common/transfer_tables/TransTableMgr.h"

// Completions and retries. A task that ends in an error whose code is one of the retry codes (or
// that asks for a retry itself) puts its item into the retry list; a pass takes the head of that
// list again once the retry interval has passed, up to the configured number of failures.

using namespace transscheduler;

namespace {

// Adjacent literals join without a gap, so the "-" that ends the first and the "1009" of the
// second form one code, -1009.
const wchar_t kDefaultRetryCodes[] =
    L"-1500;-2006;-2007;-2023;-2026;-2028;-2035;-2052;-2055;-2056;32;-103;-9002;-9003;-1401;-1403;-1007;-"
    L"1009";

}  // namespace

std::list<int> TransTaskScheduler::Impl::retryCodes() {
    std::list<int> codes;
    std::wstring text = kDefaultRetryCodes;
    if (ConfigureMgr* configure = context_ ? context_->getConfigureMgr() : nullptr) {
        // A configured text replaces the defaults as a whole; the two lists are not merged.
        if (Configure* values = configure->getConfigure()) text = values->RetryTaskErrorCodes;
    }
    std::vector<std::wstring> pieces;
    splitString(text, pieces, L";");
    for (const std::wstring& piece : pieces) {
        if (!piece.empty()) codes.push_back(wstringToInt(piece));
    }
    return codes;
}

// ---- the completion of a task (on the pool's worker) ----

void TransTaskScheduler::Impl::taskCompleted(const TaskPtr& task, const TransTaskNotify& notify) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = std::find_if(runningTasks_.begin(), runningTasks_.end(),
                           [&](const Running& running) { return running.task == task; });
    // A task no longer listed is ignored, so a second completion cannot lower the running count
    // twice.
    if (it == runningTasks_.end()) return;
    // Copied out because the erase below destroys the Running element that holds it.
    Item item = it->item;
    (isBackup(item->root) ? backupRunningCount_ : normalRunningCount_)--;
    (isBackup(item->root) ? backupPending_ : normalPending_) = true;
    runningTasks_.erase(it);
    ++completions_;
    completed_.notify_all();
    const CQorvTask::TASKSTATE state = task->GetTaskState();
    if (state == CQorvTask::TASK_STATE_COMPLETED_SUCCESS) {
        removeRetryTask(item);
    } else if (state == CQorvTask::TASK_STATE_COMPLETED_ERROR && !isBackup(item->root)) {
        // A failed backup item takes neither branch here and leaves the retry list untouched.
        const int code = task->GetErrorCode();
        const bool retryable =
            task->IsRetryWanted() || std::find(notify.retryErrorCodes.begin(), notify.retryErrorCodes.end(),
                                               code) != notify.retryErrorCodes.end();
        if (retryable)
            addRetryTask(item);
        else
            removeRetryTask(item);
    }
}

// ---- the retry list (under the lock) ----

int TransTaskScheduler::Impl::getDetailNodesByRetryTasks(std::list<Group>& groups, int free,
                                                         std::list<Item>& items, int type,
                                                         TransRootTable* roots) {
    if (retryTasks_.empty()) return resultcode::kNoSuchRecord;
    RetryElement& head = retryTasks_.front();
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: a tick of 0xFFFFFF00 and a now
    // of 0x100 give 512 ms.
    if (now - head.tick < static_cast<DWORD>(setting(&Configure::RetryTaskInterval, 30000)))
        return resultcode::kNoSuchRecord;
    const Group stored = head.item->root;
    // Only the backup bit has to agree: types 1 and 16 match, while 1 and 64 differ in that bit
    // and end the pass.
    if (((stored->type ^ type) & TTT_BACKUP_UPLOAD) != 0) return resultcode::kNoSuchRecord;
    Group fresh;
    // The stored row may be stale, so the group's present status is read from the table.
    if (roots->getNode(stored->groupId, fresh) != 0 || !fresh || fresh->status == TTS_PAUSED) {
        // A paused group waits for its resume; a deleted one has nothing to retry.
        retryTasks_.pop_front();
        return resultcode::kNoSuchRecord;
    }
    for (const Running& running : runningTasks_) {
        // The entry stays at the head while another item of its group is running.
        if (running.item->root->groupId == stored->groupId) return resultcode::kNoSuchRecord;
    }
    // With no slot to spare, one chosen group must give way: the item's own group if it is listed,
    // otherwise the last waiting one.
    if (static_cast<int>(groups.size()) >= free) {
        auto giving = std::find_if(groups.begin(), groups.end(),
                                   [&](const Group& g) { return g->groupId == stored->groupId; });
        if (giving == groups.end()) {
            for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
                if ((*it)->status == TTS_WAITING) {
                    // base() points one past the element of a reverse iterator, so stepping on by
                    // one first yields the same element for erase.
                    giving = std::next(it).base();
                    break;
                }
            }
        }
        if (giving == groups.end()) return resultcode::kNoSuchRecord;
        groups.erase(giving);
    }
    if (isSingleFile(stored)) {
        items.push_back(head.item);
    } else if (std::shared_ptr<TransDetailTable> details = tables_->getDetailTable(stored->groupId, true)) {
        Item again;
        if (details->getNode(head.item->source, again) == 0 && again) {
            // The entry keeps the freshly read row, so later passes and checks see its current
            // data.
            head.item = again;
            items.push_back(again);
        } else {
            log("getDetailNodesByRetryTasks", __LINE__, loglevel::kError, resultcode::kFailed,
                "failed to get detail node of %s.", ansi(head.item->source).c_str());
        }
    }
    // Copied before pop_front, which would leave head dangling. The new tick makes the entry wait
    // a full interval again, even when its detail row was not found.
    RetryElement moved = head;
    moved.tick = now;
    retryTasks_.pop_front();
    retryTasks_.push_back(moved);
    return 0;
}

void TransTaskScheduler::Impl::addRetryTask(const Item& item) {
    auto it = findRetry(item);
    if (it == retryTasks_.end()) {
        RetryElement element;
        element.item = item;
        element.tick = GetTickCount();
        retryTasks_.push_back(element);
        return;
    }
    // The first failure only creates the entry; later ones count. With a limit of 5, the entry
    // goes when the count reaches 6.
    if (++it->failures > setting(&Configure::RetryTaskTimes, 5))
        retryTasks_.erase(it);
    else
        it->tick = GetTickCount();
}

void TransTaskScheduler::Impl::removeRetryTask(const Item& item) {
    auto it = findRetry(item);
    if (it != retryTasks_.end()) retryTasks_.erase(it);
}

std::list<TransTaskScheduler::Impl::RetryElement>::iterator TransTaskScheduler::Impl::findRetry(
    const Item& item) {
    // Matched by source and group id, not by pointer, since the same item can come back as a newly
    // read row object.
    return std::find_if(retryTasks_.begin(), retryTasks_.end(), [&](const RetryElement& element) {
        return element.item->source == item->source && element.item->root->groupId == item->root->groupId;
    });
}
