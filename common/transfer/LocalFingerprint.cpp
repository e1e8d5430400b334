/*
 * Reads local files through a Win32 handle and feeds them to OpenSSL digests. computeFingerprint
 * picks the work by algorithm: the whole file for both, and for MD5 a second pass over the leading
 * bytes, which opens the file again. The results are written into the caller's Fingerprint only
 * after a digest has been completed, so an error midway leaves the field being computed as it was.
 */
#include "common/transfer/LocalFingerprint.h"

#include <openssl/evp.h>

#include <memory>
#include <new>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CQorvTask.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/transfer/TransferSupport.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/LastError.h"

namespace {

const DWORD kChunk = 4194304;

// Opened for reading, shared for reading and writing, existing files only, read front to back.
class ReadHandle {
public:
    explicit ReadHandle(const std::wstring& path) {
        // A path whose second character is a backslash, such as \\server\share\a or one already
        // starting with \\?\, is opened as given. Others get the prefix, so C:\data\a becomes
        // \\?\C:\data\a, which lifts the MAX_PATH limit. Windows does not normalise prefixed
        // paths, so the caller must pass an absolute path with backslashes.
        const std::wstring opened = path.size() > 1 && path[1] == L'\\' ? path : L"\\\\?\\" + path;
        // Sharing for writing lets a file be opened while another program holds it open for
        // writing, so its content may change during the reading. Deletion is not shared, which
        // keeps the file from being deleted or renamed meanwhile.
        handle_ = CreateFileW(opened.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    ~ReadHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;

    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
    // The bytes read (0 at the end), or -1 with the thread's last error set.
    int64_t read(unsigned char* buffer, DWORD wanted) {
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, wanted, &got, nullptr)) return -1;
        return got;
    }

private:
    HANDLE handle_;
};

// Has to be called directly after the failed read, before another Windows call replaces the
// thread's last error. In the callers' return statements the value is computed before the handle's
// destructor runs.
int readError() {
    const DWORD error = GetLastError();
    return error == ERROR_INVALID_PARAMETER ? int(ERROR_SHARING_VIOLATION) : static_cast<int>(error);
}

// Owns the OpenSSL context for one digest and frees it on every return path. The allocation can
// yield null, so users test context before the init call.
struct DigestContext {
    DigestContext() : context(EVP_MD_CTX_new()) {}
    ~DigestContext() { EVP_MD_CTX_free(context); }
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;
    EVP_MD_CTX* context;
};

std::string hex(const unsigned char* digest, unsigned length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(length * 2, '0');
    for (unsigned i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0xa7 gives 'a' from 0xa7 >> 4 and '7' from 0xa7 &
        // 0x0f.
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0x0f];
    }
    return text;
}

bool cancelled(CQorvTask* task) { return task && task->IsCancel(); }

}  // namespace

int computeFingerprint(Fingerprint& fingerprint, const std::wstring& path, CQorvTask* task) {
    switch (fingerprint.algorithm) {
        case Fingerprint::SHA1:
            return hashFile(path, task, fingerprint);
        case Fingerprint::MD5: {
            const int result = hashFile(path, task, fingerprint);
            // The whole-content digest is already stored at this point, so an error from the block
            // pass comes back with fingerprint.fingerprint newly filled.
            return result != 0 ? result : computeBlockMD5(path, fingerprint);
        }
        default:
            return resultcode::kInvalidArgument;
    }
}

int hashFile(const std::wstring& path, CQorvTask* task, Fingerprint& fingerprint) {
    if (path.empty()) return resultcode::kInvalidArgument;
    const EVP_MD* algorithm = fingerprint.algorithm == Fingerprint::SHA1  ? EVP_sha1()
                              : fingerprint.algorithm == Fingerprint::MD5 ? EVP_md5()
                                                                          : nullptr;
    if (!algorithm) return resultcode::kInvalidArgument;
    // A buffer of this size would overflow a default thread stack, hence the heap; the nothrow
    // form turns a lack of memory into a result code.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunk]);
    if (!buffer) return resultcode::kOutOfMemory;
    ReadHandle file(path);
    if (!file.ok()) return static_cast<int>(GetLastError());
    DigestContext digest;
    if (!digest.context || EVP_DigestInit_ex(digest.context, algorithm, nullptr) != 1)
        return resultcode::kFailed;
    // A cancelled task ends with its own code and no digest, never with success.
    if (cancelled(task)) return resultcode::kCancelled;
    for (;;) {
        const int64_t got = file.read(buffer.get(), kChunk);
        if (got < 0) return readError();
        if (got == 0) break;
        if (EVP_DigestUpdate(digest.context, buffer.get(), static_cast<size_t>(got)) != 1)
            return resultcode::kFailed;
        if (cancelled(task)) return resultcode::kCancelled;
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(digest.context, value, &length) != 1) return resultcode::kFailed;
    try {
        fingerprint.fingerprint = hex(value, length);
    } catch (const std::bad_alloc&) {
        return resultcode::kOutOfMemory;
    }
    return resultcode::kOk;
}

int computeBlockMD5(const std::wstring& path, Fingerprint& fingerprint) {
    if (path.empty() || fingerprint.algorithm != Fingerprint::MD5) return resultcode::kInvalidArgument;
    // The sizes come from the default user context, not from the task, so this overload fails when
    // no such context or configuration exists.
    UserContext* context = UserContextMgr::getInstance()->getDefaultUserContext();
    ConfigureMgr* settings = context ? context->getConfigureMgr() : nullptr;
    Configure* configure = settings ? settings->getConfigure() : nullptr;
    if (!configure) return resultcode::kFailed;
    return computeBlockMD5(path, fingerprint, configure->LowMD5Size, configure->MiddleMD5Size);
}

int computeBlockMD5(const std::wstring& path, Fingerprint& fingerprint, int64_t lowSize, int64_t middleSize) {
    if (path.empty() || fingerprint.algorithm != Fingerprint::MD5) return resultcode::kInvalidArgument;
    ReadHandle file(path);
    if (!file.ok()) return static_cast<int>(GetLastError());
    DigestContext digest;
    if (!digest.context || EVP_DigestInit_ex(digest.context, EVP_md5(), nullptr) != 1)
        return resultcode::kFailed;
    const int64_t size = static_cast<int64_t>(getFileSize(path));
    if (size < 0) return resultcode::kInvalidArgument;
    // Success without a digest: blockFingerprint is not touched, so a caller reusing a record must
    // clear an old value itself.
    if (size <= lowSize) return resultcode::kOk;
    // With lowSize 100 and middleSize 1000, a file of 5000 bytes is digested over its first 1000,
    // one of 600 over its first 100, and one of exactly 100 has already returned above.
    const int64_t wanted = size > middleSize ? middleSize : lowSize;
    // The sizes come from outside, so they are checked before they become an allocation size and a
    // DWORD read length.
    if (wanted <= 0 || wanted > 0x7fffffff) return resultcode::kInvalidArgument;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[static_cast<size_t>(wanted)]);
    if (!buffer) return resultcode::kOutOfMemory;
    int64_t done = 0;
    while (done < wanted) {
        const int64_t got = file.read(buffer.get() + done, static_cast<DWORD>(wanted - done));
        if (got < 0) return readError();
        // The file may have shrunk since its size was taken; the digest then covers the bytes that
        // were still there.
        if (got == 0) break;
        if (EVP_DigestUpdate(digest.context, buffer.get() + done, static_cast<size_t>(got)) != 1)
            return resultcode::kFailed;
        done += got;
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(digest.context, value, &length) != 1) return resultcode::kFailed;
    fingerprint.blockFingerprint = hex(value, length);
    return resultcode::kOk;
}
