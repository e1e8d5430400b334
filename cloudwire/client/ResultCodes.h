#pragma once
// The result codes of the REST client: the HTTP status map of the transport, the server error-code
// maps of HTTP 400 and 404 replies, and the reply keywords that sharpen a failed request's code.
#include <map>
#include <string>

#include "cloudwire/CloudwireExport.h"

// HTTP status -> result code. Built once, then only read.
CLOUDWIRE_API const std::map<int, int>& statusCodeMap();
// Server error code of an HTTP 400 reply -> result code (exact, case-sensitive keys).
CLOUDWIRE_API const std::map<std::string, int>& badRequestCodeMap();
// Server error code of an HTTP 404 reply -> result code.
CLOUDWIRE_API const std::map<std::string, int>& notFoundCodeMap();

// 0 for status 0; the mapped code for a status of the map; otherwise the status itself.
CLOUDWIRE_API int mapStatusCode(int status);

// The precondition keywords of an HTTP 412 reply; -1412 when none is found.
CLOUDWIRE_API int preconditionErrorCode(const std::string& replyText);

// The server's error code of a failed request: for -1400 looked up in badRequestCodeMap, for -1404
// in notFoundCodeMap. 0 and code set on a hit; -1 and code untouched otherwise.
CLOUDWIRE_API int serverErrorCode(int httpResult, const std::string& serverCode, int& code);

// Which keyword table sharpens a failed request: every operation uses the first; only the fault
// report upload uses the second.
enum class ReplyKeywordTable { Operations = 1, FaultReport = 2 };

// Sharpens a failed request's code by case-sensitive keyword search in the reply text; a code
// without keywords of its own comes back unchanged.
CLOUDWIRE_API int refineByReplyKeywords(int result, const std::string& replyText, ReplyKeywordTable table);
