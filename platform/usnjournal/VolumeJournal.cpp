/*
 * Answers the control codes and opens by id of a mapped drive, from a change store and an index
 * kept in a state folder that processes share. One process at a time records, chosen by a file
 * lock; the others ask it over a local socket to catch up. Requests that need current data call
 * bringUpToDate first and then read the store or the index. A keeper thread keeps trying for the
 * lock, so recording passes on when its holder ends. Where both mutexes are needed, recorderMutex_
 * is taken before keeperMutex_; the opposite order could deadlock.
 */
#include "platform/usnjournal/VolumeJournal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "platform/fs/FileSystem.h"
#include "platform/fs/FsLinux.h"
#include "platform/text/Text.h"
#include "platform/usnjournal/JournalSettings.h"

namespace zplat {
namespace usn {
namespace {

// How long a caller waits for the recording process before it answers from what is recorded.
const auto kSyncWait = std::chrono::seconds(120);

// Maps a state folder to its journal within this process. The pointers are weak, so a journal ends
// with its last user; the expired entry stays until of() replaces it.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<VolumeJournal>> journals;
    bool exitHookSet = false;
};

Registry& registry() {
    static Registry* r = new Registry();  // lives on past static destruction, as handles do
    return *r;
}

// At exit the recorders stop before the rest of the process is torn down under their threads.
void stopAllAtExit() {
    // Strong references keep the journals alive while they shut down, and the registry lock is
    // released before that, because shutdown waits for threads.
    std::vector<std::shared_ptr<VolumeJournal>> live;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto& j : r.journals)
            if (auto p = j.second.lock()) live.push_back(p);
    }
    for (auto& j : live) j->shutdown();
}

// An existing folder counts as success, and so does a link to one, but it keeps the mode it has; a
// plain file under that name fails.
bool makeFolder(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// For "/a/b/c" this makes "/a" and "/a/b" with 0755 and only "/a/b/c" with the given mode. The
// search starts at 1 to skip the leading slash.
bool makeFolders(const std::string& path, mode_t mode) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        if (!makeFolder(path.substr(0, at), 0755)) return false;
    }
    return makeFolder(path, mode);
}

// A name that starts with a zero byte is an abstract one, where each counted byte is part of the
// name, so no terminator is counted. With the path at offset 2, a name of 20 bytes gives length 22
// if abstract and 23 as a file path.
bool fillAddress(const std::string& name, struct sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + name.size() +
                                    (name[0] == '\0' ? 0 : 1));
    return true;
}

// Polls in slices of at most a second and measures the time left anew each round, so an
// interrupted wait does not extend the deadline. Less than a whole millisecond left counts as
// expired. A hang-up or error without the wanted event gives false.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct pollfd p = {fd, events, 0};
        int n = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n > 0) return (p.revents & events) != 0;
        if (n < 0 && errno != EINTR) return false;
    }
}

// A file of the volume opened by its id.
class IdFile : public VolumeFile {
public:
    // Shared ownership keeps the journal and its threads running for as long as the opened file
    // exists, even after the volume handle is closed.
    IdFile(std::shared_ptr<VolumeJournal> journal, uint64_t id) : journal_(std::move(journal)), id_(id) {}
    NTSTATUS pathFromVolumeRoot(std::u16string& path) override {
        // The path is looked up by id on each call, so a rename since the open shows up. Whatever
        // makes the lookup fail is reported as a deleted file.
        journal_->bringUpToDate();
        bool folder = false;
        NTSTATUS status = journal_->locate(id_, path, folder);
        return status == STATUS_SUCCESS ? status : STATUS_FILE_DELETED;
    }

private:
    std::shared_ptr<VolumeJournal> journal_;
    uint64_t id_;
};

}  // namespace

std::shared_ptr<VolumeJournal> VolumeJournal::of(const MappedDrive& drive, DWORD& error) {
    const std::string folder = stateFolderOf(drive);
    Registry& r = registry();
    // Held through init as well, so that two threads opening the same drive cannot build two
    // journals that compete for one lock file.
    std::lock_guard<std::mutex> lock(r.mutex);
    auto found = r.journals.find(folder);
    if (found != r.journals.end()) {
        if (auto existing = found->second.lock()) {
            error = ERROR_SUCCESS;
            return existing;
        }
    }
    // The journal's state is the machine's: who may not keep it may not open the volume.
    if (!makeFolders(folder, 0700) || access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
        error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    std::shared_ptr<VolumeJournal> journal(new VolumeJournal(drive, folder));
    error = journal->init();
    // Dropping the pointer runs the destructor, which closes whatever init had opened.
    if (error != ERROR_SUCCESS) return nullptr;
    // Registered only after init succeeded, so a failed journal is never handed to a later caller;
    // this also overwrites an expired entry.
    r.journals[folder] = journal;
    if (!r.exitHookSet) {
        r.exitHookSet = true;
        std::atexit(stopAllAtExit);
    }
    return journal;
}

VolumeJournal::VolumeJournal(MappedDrive drive, std::string folder)
    : drive_(std::move(drive)), folder_(std::move(folder)), store_(folder_), reader_(folder_ + "/index.db") {
    // Every process must arrive at the same name for a folder, or the others could not reach the
    // recorder; hence it depends on the folder alone.
    socketName_ = folder_ + "/recorder.sock";
    struct sockaddr_un probe;
    if (socketName_.size() >= sizeof(probe.sun_path)) {
        // Too long for a socket path: an abstract name derived from the folder.
        socketName_ =
            std::string(1, '\0') + "zivra-usnjournal-" + std::to_string(std::hash<std::string>()(folder_));
    }
}

// The threads use this object, so they have to be joined before its members go.
VolumeJournal::~VolumeJournal() { shutdown(); }

DWORD VolumeJournal::init() {
    DWORD error = store_.open();
    if (error != ERROR_SUCCESS) return error;
    electionFd_ = ::open((folder_ + "/recorder.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (electionFd_ < 0) return win32ErrorFromErrno(errno);
    // Started last, because the loop uses the store and the lock file at once.
    keeper_ = std::thread([this] { keeperLoop(); });
    return ERROR_SUCCESS;
}

// May run twice, at exit and again from the destructor: the joinable and descriptor tests make the
// second run do nothing. The order matters. The keeper ends first so that no new recorder starts,
// then the server, then the recorder, and the election lock goes last, so the next process cannot
// record while this one still does.
void VolumeJournal::shutdown() {
    {
        std::lock_guard<std::mutex> lock(keeperMutex_);
        closing_ = true;
    }
    keeperWake_.notify_all();
    if (keeper_.joinable()) keeper_.join();
    std::lock_guard<std::mutex> lock(recorderMutex_);
    if (server_.joinable()) {
        // The server thread sleeps in poll without a timeout; a byte in the pipe is what wakes it
        // to return. Joining under recorderMutex_ works because that thread does not take this
        // mutex.
        char c = 1;
        ssize_t ignored = write(serverWake_[1], &c, 1);
        (void)ignored;
        server_.join();
    }
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
        // Done while the election lock is still held; later, the name could already belong to the
        // next recorder's socket.
        if (socketName_[0] != '\0') unlink(socketName_.c_str());
    }
    for (int& fd : serverWake_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    recorder_.reset();
    if (electionFd_ >= 0) {
        close(electionFd_);  // lets the next process record
        electionFd_ = -1;
    }
}

void VolumeJournal::keeperLoop() {
    std::unique_lock<std::mutex> lock(keeperMutex_);
    while (!closing_) {
        // Released before recorderMutex_ is taken, because tryToRecord locks keeperMutex_ while
        // its caller holds recorderMutex_.
        lock.unlock();
        {
            std::lock_guard<std::mutex> recorderLock(recorderMutex_);
            if (!recorder_) tryToRecord();
        }
        lock.lock();
        // Another process's exit sends no signal here, so the lock is tried again every 100 ms;
        // closing_ ends the wait early.
        keeperWake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return closing_; });
    }
}

// The caller must hold recorderMutex_. False means that the journal is closing, another holder has
// the lock or the recorder did not start; a later call may succeed.
bool VolumeJournal::tryToRecord() {
    if (recorder_) return true;
    {
        // Without this check, a caller of bringUpToDate could start a new recorder after shutdown
        // had begun.
        std::lock_guard<std::mutex> lock(keeperMutex_);
        if (closing_) return false;
    }
    // LOCK_NB makes this return at once if another process records. The kernel drops the lock when
    // its holder dies, so a crash does not block the succession.
    if (electionFd_ < 0 || flock(electionFd_, LOCK_EX | LOCK_NB) != 0) return false;
    // The socket listens before the first walk, so that others wait in its queue meanwhile.
    if (socketName_[0] != '\0') unlink(socketName_.c_str());
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address;
    socklen_t length = 0;
    bool listening = listenFd_ >= 0 && fillAddress(socketName_, address, length) &&
                     bind(listenFd_, reinterpret_cast<struct sockaddr*>(&address), length) == 0 &&
                     (socketName_[0] == '\0' || chmod(socketName_.c_str(), 0600) == 0) &&
                     listen(listenFd_, 64) == 0;
    // Recording goes on without a socket; other processes then get no answer and fall back to what
    // is recorded once their wait is over.
    if (!listening && listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
    }
    std::unique_ptr<Recorder> recorder(new Recorder(drive_.root, folder_, store_));
    if (recorder->start() != ERROR_SUCCESS) {
        if (listenFd_ >= 0) close(listenFd_);
        listenFd_ = -1;
        // Unlocks but keeps the descriptor open, so that this or another process can try again.
        flock(electionFd_, LOCK_UN);
        return false;
    }
    recorder_ = std::move(recorder);
    if (listenFd_ >= 0 && pipe2(serverWake_, O_CLOEXEC | O_NONBLOCK) == 0)
        server_ = std::thread([this] { serveLoop(); });
    return true;
}

// Serves one peer at a time; the others wait in the listen queue. It uses recorder_ without
// recorderMutex_, since shutdown joins this thread while holding it: recorder_ is set before the
// thread starts and reset after it ends. A sync here can therefore overlap one from bringUpToDate.
void VolumeJournal::serveLoop() {
    for (;;) {
        struct pollfd fds[2] = {{listenFd_, POLLIN, 0}, {serverWake_[0], POLLIN, 0}};
        int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (fds[1].revents & POLLIN)) return;
        int peer = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        // Only this account (or the machine's own) may make the recorder work.
        struct ucred credentials;
        socklen_t size = sizeof(credentials);
        bool allowed = getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
                       (credentials.uid == geteuid() || credentials.uid == 0);
        char request = 0;
        // The limit of 5 seconds keeps a peer that connects and sends nothing from holding up the
        // rest.
        if (allowed && waitFor(peer, POLLIN, std::chrono::steady_clock::now() + std::chrono::seconds(5)) &&
            read(peer, &request, 1) == 1 && request == 'S') {
            // Must finish before the answer, as 'K' tells the peer that it can now read the shared
            // store.
            recorder_->sync();
            char answer = 'K';
            ssize_t ignored = write(peer, &answer, 1);
            (void)ignored;
        }
        close(peer);
    }
}

// False covers no recorder listening, a refused peer (the connection closes without an answer) and
// a passed deadline; the caller decides whether to try again.
bool VolumeJournal::askRecorder(std::chrono::steady_clock::time_point deadline) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    struct sockaddr_un address;
    socklen_t length = 0;
    bool done = false;
    char request = 'S';
    char answer = 0;
    if (fillAddress(socketName_, address, length) &&
        connect(fd, reinterpret_cast<struct sockaddr*>(&address), length) == 0 &&
        write(fd, &request, 1) == 1 && waitFor(fd, POLLIN, deadline) && read(fd, &answer, 1) == 1)
        done = answer == 'K';
    close(fd);
    return done;
}

// Reports no failure: after the deadline, or during shutdown, callers go on with what is recorded
// so far. It loops because the recording process may have just ended or not be listening yet; a
// later round then either reaches it or takes over the lock. The deadline does not cut short a
// sync done in this process.
void VolumeJournal::bringUpToDate() {
    const auto deadline = std::chrono::steady_clock::now() + kSyncWait;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(keeperMutex_);
            if (closing_) return;  // shut down (the process is ending): answer from what is recorded
        }
        {
            std::lock_guard<std::mutex> lock(recorderMutex_);
            if (recorder_ || tryToRecord()) {
                recorder_->sync();
                return;
            }
        }
        if (askRecorder(deadline)) return;
        if (std::chrono::steady_clock::now() >= deadline) return;  // answer from what is recorded
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// By now of() has checked the state folder and started the journal, so there is nothing left that
// could fail.
DWORD VolumeJournal::open(DWORD) { return ERROR_SUCCESS; }

// Builds NTFS figures from the Linux file system's counts; fields without a counterpart stay 0.
// returned is set only on success.
DWORD VolumeJournal::volumeData(void* out, DWORD outSize, DWORD& returned) {
    if (out == nullptr || outSize < sizeof(NTFS_VOLUME_DATA_BUFFER)) return ERROR_INSUFFICIENT_BUFFER;
    struct statvfs vfs;
    if (statvfs(drive_.root.c_str(), &vfs) != 0) return ERROR_NOT_READY;
    NTFS_VOLUME_DATA_BUFFER data;
    std::memset(&data, 0, sizeof(data));
    DWORD serial = 0;
    std::wstring root;
    root += drive_.letter;
    root += L":\\";
    // If this call fails, serial keeps its 0 and the other figures are still returned.
    GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
    const uint64_t cluster = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    data.VolumeSerialNumber.QuadPart = serial;
    data.BytesPerSector = 512;
    data.BytesPerCluster = static_cast<DWORD>(cluster);
    // Converts blocks to sectors of 512 bytes: 1000 blocks of 4096 give 8000 sectors.
    data.NumberSectors.QuadPart = static_cast<LONGLONG>(vfs.f_blocks * cluster / 512);
    data.TotalClusters.QuadPart = static_cast<LONGLONG>(vfs.f_blocks);
    data.FreeClusters.QuadPart = static_cast<LONGLONG>(vfs.f_bavail);
    data.BytesPerFileRecordSegment = 1024;
    // Clusters of 512 bytes give 2 per file record; above 1024 a record is smaller than a cluster
    // and the value is 0.
    data.ClustersPerFileRecordSegment = cluster <= 1024 ? static_cast<DWORD>(1024 / cluster) : 0;
    // Counts 1024 bytes for each inode in use, so 10 used inodes give 10240.
    data.MftValidDataLength.QuadPart = static_cast<LONGLONG>((vfs.f_files - vfs.f_ffree) * 1024);
    std::memcpy(out, &data, sizeof(data));
    returned = sizeof(data);
    return ERROR_SUCCESS;
}

DWORD VolumeJournal::control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                             DWORD& returned) {
    returned = 0;
    switch (code) {
        case FSCTL_GET_NTFS_VOLUME_DATA:
            return volumeData(out, outSize, returned);
        case FSCTL_QUERY_USN_JOURNAL: {
            // Checked before bringUpToDate, so that a bad call fails at once instead of waiting
            // for the recorder.
            if (out == nullptr || outSize < sizeof(USN_JOURNAL_DATA_V0)) return ERROR_INSUFFICIENT_BUFFER;
            bringUpToDate();
            USN_JOURNAL_DATA_V0 data;
            std::memset(&data, 0, sizeof(data));
            DWORD error = store_.query(data);
            if (error != ERROR_SUCCESS) return error;
            std::memcpy(out, &data, sizeof(data));
            returned = sizeof(data);
            return ERROR_SUCCESS;
        }
        case FSCTL_CREATE_USN_JOURNAL: {
            if (in == nullptr || inSize < sizeof(CREATE_USN_JOURNAL_DATA)) return ERROR_INVALID_PARAMETER;
            CREATE_USN_JOURNAL_DATA create;
            std::memcpy(&create, in, sizeof(create));
            bringUpToDate();  // what happened before the journal existed stays out of it
            return store_.create(create.MaximumSize, create.AllocationDelta);
        }
        case FSCTL_DELETE_USN_JOURNAL: {
            // The structure's padding counts: a caller has to pass 16 bytes, not the 12 that the
            // two fields fill. Larger input is accepted, unlike for a read.
            if (in == nullptr || inSize < sizeof(DELETE_USN_JOURNAL_DATA)) return ERROR_INVALID_PARAMETER;
            DELETE_USN_JOURNAL_DATA remove;
            std::memcpy(&remove, in, sizeof(remove));
            return store_.remove(remove.UsnJournalID, remove.DeleteFlags);
        }
        case FSCTL_READ_USN_JOURNAL: {
            UsnReadRequest request;
            DWORD error = parseUsnReadRequest(in, inSize, request);
            if (error != ERROR_SUCCESS) return error;
            bringUpToDate();
            return store_.read(request, static_cast<uint8_t*>(out), outSize, returned);
        }
        default:
            return ERROR_INVALID_FUNCTION;
    }
}

// Turns an id into a path through the index and then checks it against the disk. With root "/data"
// and names a, b.txt it tests "/data/a/b.txt" and returns "\a\b.txt". path is set only on success.
NTSTATUS VolumeJournal::locate(uint64_t fileId, std::u16string& path, bool& folder) {
    std::vector<std::string> names;
    if (!reader_.pathOf(fileId, kDriveRootFileId, names, folder)) return STATUS_INVALID_PARAMETER;
    // A root of "/" becomes empty, since each name brings its own slash and the path would
    // otherwise start with two.
    std::string linuxPath = drive_.root == "/" ? std::string() : drive_.root;
    std::string windowsPath;
    for (const std::string& name : names) {
        linuxPath += "/" + name;
        windowsPath += "\\" + name;
    }
    // No names means the id is the drive's root itself, which the loop above would leave as empty
    // paths.
    if (names.empty()) {
        linuxPath = drive_.root;
        windowsPath = "\\";
    }
    // The index can lag the disk only by what the recorder has not been told yet.
    if (fileIdOfLinuxPath(linuxPath) != fileId) return STATUS_INVALID_PARAMETER;
    path = utf8ToUtf16(windowsPath);
    return STATUS_SUCCESS;
}

NTSTATUS VolumeJournal::openById(uint64_t fileId, ACCESS_MASK, ULONG createOptions,
                                 std::shared_ptr<VolumeFile>& file) {
    // Lets a file created just before the call be found in the index.
    bringUpToDate();
    std::u16string path;
    bool folder = false;
    NTSTATUS status = locate(fileId, path, folder);
    if (status != STATUS_SUCCESS) return status;
    // With neither option set, files and folders both open; the requested access plays no part
    // here.
    if ((createOptions & FILE_DIRECTORY_FILE) && !folder) return STATUS_NOT_A_DIRECTORY;
    if ((createOptions & FILE_NON_DIRECTORY_FILE) && folder) return STATUS_FILE_IS_A_DIRECTORY;
    file = std::make_shared<IdFile>(shared_from_this(), fileId);
    return STATUS_SUCCESS;
}

}  // namespace usn
}  // namespace zplat
