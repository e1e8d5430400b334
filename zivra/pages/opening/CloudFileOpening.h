#pragma once
// Opening a cloud file on this computer and opening a server's online address: what every page
// that opens files shares, so that each page does it the same safe way.
//
// A file is opened by downloading it into a cache folder of its own and handing the finished file
// to the user's opener. Each opening gets a new folder, made by mkdtemp (owner-only from its first
// moment, its name unguessable), directly in the user's temporary folder; another user cannot
// put a file or a link where the download lands. The file's name comes from the server and is
// outside input: it must be a single local name, or nothing is made at all.
//
// An online address (preview or editing in the browser) comes from the server as well. It is
// opened or navigated only when it is an https address on the configured server's host and carries
// no credential: no user or password before the host and neither token of the session in it.
#include <cstdint>
#include <string>
#include <vector>

#include "zivra/ui_kit/UIRecords.h"

class UserContext;

namespace Vessa {

// ---- the cache folder of an opened file ----

// The first part of every cache folder's name; the transfer list recognises a cache folder by it.
extern const wchar_t kOpenCacheFolderPrefix[];
// How long a cache folder is kept after its opening: older ones are cleared when a new one is made.
constexpr int64_t kOpenCacheFolderKeepSeconds = 24 * 60 * 60;

// Makes the new cache folder of one opening: "<temporary folder>zivraCache_<seconds>_<unique part>",
// created 0700 by mkdtemp, <seconds> the current time since 1970. Cache folders older than
// kOpenCacheFolderKeepSeconds are cleared first (clearOldOpenCacheFolders). 0 with the folder's
// Windows form (no trailing separator) in folder; otherwise a Win32 error (3 when the temporary
// folder cannot be found or is longer than 255 characters, else the creation's error) and folder
// left empty.
int makeOpenCacheFolder(std::wstring& folder);

// Clears the cache folders of this user directly in the temporary folder whose opening (the
// seconds in their name, else their modification time) lies more than keepSeconds before now.
// Only real folders owned by the user are removed, links and their targets never. The number of
// folders removed.
int clearOldOpenCacheFolders(int64_t keepSeconds = kOpenCacheFolderKeepSeconds);

// ---- opening a cloud file ----

// Opens a cloud file: checks its name as a local name, makes its cache folder and queues its
// download with the transfer list's starter, which opens the file read-only through the user's
// opener (one argument, the file) when the download completes. 0 when it was queued;
// resultcode::kInvalidName (-9403) for a name that is no single local name and for a folder item
// (nothing made then); a Win32 error of makeOpenCacheFolder; or the starter's result.
int openCloudFile(const UIFileNode& item);

// ---- online addresses ----

// Whether the server's address may be opened or navigated: "https://" (any letter case), a host
// equal (without case) to the host of serverUrl, no user or password before the host, no blank,
// control character or backslash anywhere, and none of the secrets (empty ones skipped) in it,
// neither as written nor percent-decoded. False also when serverUrl has no host.
bool isAllowedOnlineAddress(const std::wstring& address, const std::wstring& serverUrl,
                            const std::vector<std::string>& secrets);

// The same for a user context: its configured server address (StorageServerURL) and the access
// and refresh tokens of its session. False without a context or its configuration.
bool isAllowedOnlineAddress(UserContext* context, const std::wstring& address);

// Opens the address in the browser (UserInfoMgr::OpenIE, kind 1) when isAllowedOnlineAddress
// allows it for the context; false, nothing opened, otherwise (the caller treats that as no
// address).
bool openOnlineAddress(UserContext* context, const std::wstring& address);

// The address as a log line may show it: UTF-8, up to, not including, its query or fragment.
std::string addressForLog(const std::wstring& address);

}  // namespace Vessa
