#pragma once
// Masking of secrets in texts bound for the log: tokens, passwords, access codes and other secret
// values in JSON members, query strings and header lines are replaced by "***".
#include <string>

#include "cloudwire/CloudwireExport.h"

// The text with the value of every JSON member and query parameter whose name ends in "token",
// "password", "accesscode", "secret", "authorization" or "appkey" (any case) replaced by "***".
CLOUDWIRE_API std::string maskSecrets(const std::string& text);

// The value of a request header as the log may show it: the value of "Authorization" and of
// every header whose name holds a secret word masked, any other value unchanged.
CLOUDWIRE_API std::string maskHeaderValue(const std::string& name, const std::string& value);

// An upload or download address as the log may show it. Such addresses carry their access key in
// the last path segment (and often a signature in the query): the origin and the path up to the
// last "/" are kept, the last segment and the query become "***". An address without a path
// segment after its origin is masked as by maskSecrets.
CLOUDWIRE_API std::string maskTransferAddress(const std::string& url);
