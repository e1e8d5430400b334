#pragma once
// The result codes shared by every library: operations return int, 0 for success and one of these
// for failure. Codes of HTTP replies are -(1000 + status); libcurl's error n is -(2000 + n); the
// server's own error codes map to -95xx.
namespace resultcode {

constexpr int kOk = 0;
constexpr int kFailed = -1;
constexpr int kNotSupported = -4;            // not supported by this file object; also: an empty list
constexpr int kInterrupted = -100;           // the work was stopped or cancelled on its way
constexpr int kInvalidArgument = -1000;      // also: an invalid server reply
constexpr int kBodyNotBuilt = -1002;         // the request body could not be written
constexpr int kMissingMember = -1003;        // a required member of a reply is missing
constexpr int kContentOnServer = -1005;      // the server already holds the content (201 Created)
constexpr int kNoRequestHandle = -1001;      // the request could not be set up
constexpr int kNeedSignDeclaration = -1020;  // the server refuses calls until the user signs the declaration
constexpr int kOperationHoldsFile = -1031;   // an operation holds the file (its lock is refused)
constexpr int kHttpBadRequest = -1400;
constexpr int kHttpForbidden = -1403;
constexpr int kHttpNotFound = -1404;
constexpr int kHttpConflict = -1409;
constexpr int kHttpPreconditionFailed = -1412;
constexpr int kCancelled = -8023;  // a transfer task was cancelled
constexpr int kNotOpen = -9000;    // the file (or its mapping) is not open
constexpr int kLocalWriteFailed = -9003;
constexpr int kNameExists = -9008;
constexpr int kItemMissing = -9009;
constexpr int kFolderFailed = -9019;   // a folder could not be made
constexpr int kParentMissing = -9021;  // the folder that should hold the item is missing
constexpr int kLocalFileChanged = -9023;
constexpr int kNameTooLong = -9024;
constexpr int kOutOfMemory = -9201;  // also: not initialised
constexpr int kSqlFailed = -9300;
constexpr int kNoSuchRecord = -9301;
constexpr int kRecordExists = -9302;
constexpr int kInvalidName = -9403;
constexpr int kClassifiedFile = -9405;  // a classified file may not leave the machine
constexpr int kFileTooLarge = -9407;
constexpr int kInvalidFileName = -9408;
constexpr int kTaskRunning = -9450;  // a server-side task is still running

// A reply larger than its buffer may grow: libcurl's own "maximum file size exceeded" (63).
constexpr int kReplyTooLarge = -2063;
// A redirect the client would not follow makes too many: libcurl's own code (47).
constexpr int kTooManyRedirects = -2047;

// The code of an HTTP status that the status map does not name otherwise.
constexpr int httpStatus(int status) { return -1000 - status; }
// The code of libcurl's error n.
constexpr int curlError(int n) { return -2000 - n; }

}  // namespace resultcode
