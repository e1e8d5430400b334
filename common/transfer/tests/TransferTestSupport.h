#pragma once
// Shared pieces of the transfer engine's tests: transmitters of the tests' own behind the engine's
// one creation point (they copy a file in chunks, report progress, honour a cancel; the folder
// ones make a folder), a listener that records what it hears, and files of chosen sizes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/transfer/ITransmit.h"
#include "common/transfer/ITransmitNotify.h"
#include "common/transfer/TransmitterFactory.h"

namespace transfertest {

// What the creation point was asked for, and how the next transmitters behave.
struct Transmitters {
    static std::vector<TransmitterKind> made();
    static void reset();
    // The creation point answers none (as when memory runs out).
    static std::atomic<bool> refuse;
    // transmit throws instead of copying.
    static std::atomic<bool> throwInTransmit;
    // Bytes per chunk of the copy, and a pause after each chunk in milliseconds.
    static std::atomic<int> chunk;
    static std::atomic<int> pauseMs;
    // The next failing transmits end with this code (0: none) and message, as many as failCount
    // says (-1: every one).
    static std::atomic<int> failCode;
    static std::atomic<int> failCount;
    static void setFailMessage(const std::string& message);

    // The journal of transmits: how many started, per source; the most transmits of one source
    // that ever ran at once; bytes copied so far.
    static int started(const std::wstring& source);
    static int startedTotal();
    static int mostAtOnce();
    static int64_t bytesCopied();
};

// A file transmitter: copies the item's source (a Windows path) to its parent folder under its
// name, chunk by chunk, reporting (bytes done, chunk, 0) after each chunk and stopping with the
// task's cancel; a folder transmitter makes the folder parent\name.
class TestTransmitter : public ITransmit {
public:
    TestTransmitter(TransmitterKind kind, TransTask* task) : ITransmit(task), kind_(kind) {}
    void transmit() override;
    void finish() override;
    TransmitterKind kind() const { return kind_; }

private:
    TransmitterKind kind_;
    int64_t done_ = 0;
};

// Records what it hears; answers `answer` to notify.
class RecordingNotify : public ITransmitNotify {
public:
    explicit RecordingNotify(int answer = 0) : answer(answer) {}
    int notify(ITransmit* transmit, const FILE_DIR_INFO& local, const FILE_DIR_INFO& remote) override;
    void notifyProgress(ITransmit* transmit, int64_t done, int64_t transferredDelta,
                        int64_t sizeDelta) override;

    const int answer;
    std::atomic<int> notified{0};
    std::atomic<int> finishedStatus{-1};
    std::atomic<int64_t> progress{0};
    std::atomic<int64_t> remoteId{0};
};

// Writes a file of size bytes of a repeating pattern at a Linux path.
bool writePatternFile(const std::string& linuxPath, int64_t size, unsigned seed = 1);

// The standard output of a command (run by the shell: test tools only), without its line end.
std::string commandOutput(const std::string& command);

}  // namespace transfertest
