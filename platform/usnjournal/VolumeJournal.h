#pragma once
// The stand-in's device of one NTFS drive in one process. Every process that opens the volume
// shares the journal files of its state folder; one of them records (the holder of the folder's
// "recorder.lock"). The others ask it over the folder's socket to record what the kernel has queued
// before they answer a query or read, and one of them takes over when it ends.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/fs/DriveMap.h"
#include "platform/usnjournal/EntryIndex.h"
#include "platform/usnjournal/JournalStore.h"
#include "platform/usnjournal/Recorder.h"
#include "platform/usnjournal/VolumeDevice.h"

namespace zplat {
namespace usn {

class VolumeJournal : public VolumeDevice, public std::enable_shared_from_this<VolumeJournal> {
public:
    // The journal of an NTFS drive in this process, made on first use; null and the Win32 error
    // when the caller has no right to the journal's state.
    static std::shared_ptr<VolumeJournal> of(const MappedDrive& drive, DWORD& error);
    ~VolumeJournal() override;
    VolumeJournal(const VolumeJournal&) = delete;
    VolumeJournal& operator=(const VolumeJournal&) = delete;

    DWORD open(DWORD desiredAccess) override;
    DWORD control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                  DWORD& returned) override;
    NTSTATUS openById(uint64_t fileId, ACCESS_MASK desiredAccess, ULONG createOptions,
                      std::shared_ptr<VolumeFile>& file) override;

    // The path from the volume root of an id now ("\a\b"), from the kept index.
    NTSTATUS locate(uint64_t fileId, std::u16string& path, bool& folder);
    // Everything the recorder has been told by the kernel is in the journal and index on return.
    void bringUpToDate();
    // Ends the threads; also run at process exit.
    void shutdown();

private:
    VolumeJournal(MappedDrive drive, std::string folder);
    DWORD init();
    bool tryToRecord();
    bool askRecorder(std::chrono::steady_clock::time_point deadline);
    void keeperLoop();
    void serveLoop();
    DWORD volumeData(void* out, DWORD outSize, DWORD& returned);

    const MappedDrive drive_;
    const std::string folder_;
    std::string socketName_;  // a path, or an abstract name that starts with a zero byte
    JournalStore store_;
    IndexReader reader_;

    std::mutex recorderMutex_;
    std::unique_ptr<Recorder> recorder_;
    int electionFd_ = -1;
    int listenFd_ = -1;
    int serverWake_[2] = {-1, -1};
    std::thread server_;

    std::mutex keeperMutex_;
    std::condition_variable keeperWake_;
    bool closing_ = false;
    std::thread keeper_;
};

}  // namespace usn
}  // namespace zplat
