#pragma once
// Content fingerprints of local files, by which instant upload and the check of an existing
// download target compare a local file with the server's copy: the digest of the whole content
// (SHA-1 or MD5, by the record's algorithm) and, for MD5, the block fingerprint, an MD5 of the
// file's leading bytes. Digests are lower-case hexadecimal.
//
// Results: 0; -1 (a digest failed, or no signed-in context to read the sizes from); -1000 (empty
// path or an algorithm without digest); -8023 (the task was cancelled: nothing is filled in);
// -9201 (no memory); or a Windows error code (positive) of the file's opening or reading, 87 being
// reported as 32. A failure leaves the digests that were not reached as they were.
#include <cstdint>
#include <string>

#include "cloudwire/model/FileItem.h"

class CQorvTask;

// The whole-content digest by fingerprint.algorithm (0 SHA-1, 1 MD5), and for MD5 then the block
// fingerprint. The task's cancel flag is tested before the first chunk and after every chunk of
// 4 MiB, so a cancelled computation ends within one chunk.
int computeFingerprint(Fingerprint& fingerprint, const std::wstring& path, CQorvTask* task);

// The whole-content digest into fingerprint.fingerprint.
int hashFile(const std::wstring& path, CQorvTask* task, Fingerprint& fingerprint);

// The block fingerprint into fingerprint.blockFingerprint (MD5 only), with the sizes of the
// signed-in user's settings (LowMD5Size, MiddleMD5Size).
int computeBlockMD5(const std::wstring& path, Fingerprint& fingerprint);
// The same with given sizes: a file larger than lowSize gets the MD5 of its first middleSize bytes
// when it is larger than middleSize, else of its first lowSize bytes; a smaller file keeps the
// block fingerprint it had.
int computeBlockMD5(const std::wstring& path, Fingerprint& fingerprint, int64_t lowSize, int64_t middleSize);
