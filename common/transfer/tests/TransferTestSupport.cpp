/*
 * Implements createTransmitter with transmitters that copy local files or make local folders. The
 * static switches in Transmitters decide whether a transmitter is refused, throws, fails, or how
 * it paces its copy, while a journal counts what was made and started. transmit does the work and
 * reports progress; finish then gives each listener the final result. Switches and journal are
 * shared by the whole process and outlast a test, so reset has to run before another test relies
 * on them.
 */
#include "common/transfer/tests/TransferTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "common/foundation/Utility.h"
#include "common/transfer/TransTask.h"
#include "common/transfer/TransferSupport.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/fs/DriveMap.h"

namespace transfertest {

namespace {
// Guards the containers, the message and the plain counters below. copiedBytes is atomic instead,
// so the copy loop can add to it without taking the lock.
std::mutex madeLock;
std::vector<TransmitterKind> madeKinds;
std::string failMessage;
std::map<std::wstring, int> startedBySource;
std::map<std::wstring, int> runningBySource;
int mostAtOnceSeen = 0;
int startedCount = 0;
std::atomic<int64_t> copiedBytes{0};

// Counts a transmit of the source for as long as it lives.
class JournalEntry {
public:
    // Two overlapping entries for one source raise its running count to 2 and mostAtOnceSeen with
    // it; two entries for different sources leave the peak at 1.
    explicit JournalEntry(const std::wstring& source) : source_(source) {
        std::lock_guard<std::mutex> guard(madeLock);
        ++startedBySource[source_];
        ++startedCount;
        mostAtOnceSeen = std::max(mostAtOnceSeen, ++runningBySource[source_]);
    }
    // Being a destructor, this also runs on early returns and exceptions, so the running count
    // drops however transmit ends. The recorded peak stays.
    ~JournalEntry() {
        std::lock_guard<std::mutex> guard(madeLock);
        --runningBySource[source_];
    }

private:
    std::wstring source_;
};
}  // namespace

// reset repeats these starting values, so a changed default must be changed there as well.
std::atomic<bool> Transmitters::refuse{false};
std::atomic<bool> Transmitters::throwInTransmit{false};
std::atomic<int> Transmitters::chunk{65536};
std::atomic<int> Transmitters::pauseMs{0};
std::atomic<int> Transmitters::failCode{0};
std::atomic<int> Transmitters::failCount{0};

void Transmitters::setFailMessage(const std::string& message) {
    std::lock_guard<std::mutex> guard(madeLock);
    failMessage = message;
}

int Transmitters::started(const std::wstring& source) {
    std::lock_guard<std::mutex> guard(madeLock);
    // find is used because operator[] would add an entry for a source that never started.
    auto it = startedBySource.find(source);
    return it == startedBySource.end() ? 0 : it->second;
}

int Transmitters::startedTotal() {
    std::lock_guard<std::mutex> guard(madeLock);
    return startedCount;
}

int Transmitters::mostAtOnce() {
    std::lock_guard<std::mutex> guard(madeLock);
    return mostAtOnceSeen;
}

int64_t Transmitters::bytesCopied() { return copiedBytes.load(); }

std::vector<TransmitterKind> Transmitters::made() {
    // The list is returned as a copy made under the lock, so a test can walk it while other
    // threads create transmitters.
    std::lock_guard<std::mutex> guard(madeLock);
    return madeKinds;
}

void Transmitters::reset() {
    // Call this only when no transmit is running: an entry that outlives the clearing would take
    // its source's running count from 0 to -1.
    std::lock_guard<std::mutex> guard(madeLock);
    madeKinds.clear();
    failMessage.clear();
    startedBySource.clear();
    runningBySource.clear();
    mostAtOnceSeen = 0;
    startedCount = 0;
    copiedBytes = 0;
    failCode = 0;
    failCount = 0;
    refuse = false;
    throwInTransmit = false;
    chunk = 65536;
    pauseMs = 0;
}

void TestTransmitter::transmit() {
    setStatus(TRANSMIT_TRANSMITTING);
    // The throw comes before the journal entry, so such a transmit is not counted as started. A
    // configured failure further down is counted.
    if (Transmitters::throwInTransmit) throw std::runtime_error("the test transmitter threw");
    const auto& item = task_->getDetailNode();
    JournalEntry entry(item->source);
    if (Transmitters::failCode != 0 && Transmitters::failCount != 0) {
        // Only a positive count goes down: 2 gives two failures and then normal copies, while -1
        // stays as it is and fails every time.
        if (Transmitters::failCount > 0) --Transmitters::failCount;
        std::string message;
        {
            // The message is copied out so that the task is called without the lock held.
            std::lock_guard<std::mutex> guard(madeLock);
            message = failMessage;
        }
        // The engine's own retry request is what a transmitter's "retry task" failure stands for.
        if (message == "retry task")
            task_->failForRetry(Transmitters::failCode);
        else
            task_->SetErrorAndMessage(Transmitters::failCode,
                                      message.empty() ? "the test transmitter failed" : message);
        return;
    }
    const std::string target = zplat::windowsToLinuxPath(item->parent + L"\\" + item->name);
    if (kind_ == TransmitterKind::RestCreateFolder || kind_ == TransmitterKind::LocalCreateFolder) {
        // createDirectories gets the Windows path, unlike the streams below, which need the
        // converted one.
        if (createDirectories(item->parent + L"\\" + item->name) != 0)
            task_->SetErrorAndMessage(-9019, "no folder");
        return;
    }
    std::ifstream in(zplat::windowsToLinuxPath(item->source), std::ios::binary);
    // Opening truncates the target before either stream is checked, so a missing source can still
    // leave an empty file behind.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!in || !out) {
        task_->SetErrorAndMessage(2, "cannot open " + wstringToUtf8(item->source));
        return;
    }
    // The chunk size is read once per transmit, whereas pauseMs is read again after each chunk and
    // can be changed during a copy.
    std::vector<char> buffer(static_cast<size_t>(Transmitters::chunk.load()));
    while (in) {
        // A cancel is noticed between chunks; the part already written stays on disk and no error
        // is set here.
        if (task_->IsCancel()) return;
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read may be short yet still counts: 150000 bytes in chunks of 65536 give 65536,
        // 65536 and 18928, with three progress reports.
        const std::streamsize got = in.gcount();
        // When the size is an exact multiple of the chunk, one more read returns nothing; stopping
        // here avoids a progress report of zero bytes.
        if (got <= 0) break;
        out.write(buffer.data(), got);
        done_ += got;
        copiedBytes += got;
        for (const auto& notify : notifies_) notify->notifyProgress(this, done_, got, 0);
        if (Transmitters::pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(Transmitters::pauseMs));
    }
}

void TestTransmitter::finish() {
    // Set before the listeners are called, because they may read the status from the transmitter,
    // as RecordingNotify does.
    setStatus(TRANSMIT_FINISHED);
    const auto& item = task_->getDetailNode();
    FILE_DIR_INFO local, remote;
    local.name = item->name;
    local.size = done_;
    remote.name = item->name;
    // The id is worked out once before the loop, so every listener sees the same one even if an
    // earlier answer puts an error on the task.
    remote.id = task_->IsError() ? 0 : 4711;
    for (const auto& notify : notifies_) {
        const int answer = notify->notify(this, local, remote);
        // A non-zero answer becomes the task's error, but the remaining listeners are still told.
        if (answer != 0) setTaskErrorCode(task_, answer);
    }
}

int RecordingNotify::notify(ITransmit* transmit, const FILE_DIR_INFO&, const FILE_DIR_INFO& remote) {
    ++notified;
    // Status and id keep only the latest call's values; notified tells how many calls there were.
    finishedStatus = transmit->getStatus();
    remoteId = remote.id;
    return answer;
}

void RecordingNotify::notifyProgress(ITransmit*, int64_t, int64_t transferredDelta, int64_t) {
    // Adds up the deltas, not the running totals, so one listener can sum the bytes of several
    // transmitters.
    progress += transferredDelta;
}

bool writePatternFile(const std::string& linuxPath, int64_t size, unsigned seed) {
    std::ofstream out(linuxPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::vector<char> block(1 << 20);
    unsigned state = seed * 2654435761u + 1;
    for (char& c : block) {
        state = state * 1103515245u + 12345u;
        // The higher bits are taken because the lowest bits of this kind of generator repeat after
        // very few steps.
        c = static_cast<char>(state >> 16);
    }
    for (int64_t written = 0; written < size;) {
        // The last piece is cut to fit: 2.5 MiB is written as two full blocks and one of 524288
        // bytes.
        const int64_t piece = std::min<int64_t>(static_cast<int64_t>(block.size()), size - written);
        // Each MiB differs from the next, so no two blocks of the file hash alike.
        block[0] = static_cast<char>(written >> 20);
        out.write(block.data(), piece);
        written += piece;
    }
    return static_cast<bool>(out);
}

std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // A pipe that cannot be opened gives an empty text, the same as a command that prints nothing;
    // the exit status is not reported either.
    if (!pipe) return output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

}  // namespace transfertest

// The engine's creation point, filled with the tests' transmitters.
ITransmit* createTransmitter(TransmitterKind kind, UserContext*, TransTask* task) {
    {
        // Recorded before the refusal is checked, so made() also lists the kinds that were
        // refused.
        std::lock_guard<std::mutex> guard(transfertest::madeLock);
        transfertest::madeKinds.push_back(kind);
    }
    if (transfertest::Transmitters::refuse) return nullptr;
    return new transfertest::TestTransmitter(kind, task);
}
