#pragma once
// Texts of the HTTP requests: the Date header, the header percent-encoding, the encoding of path
// segments and query values built from data, and the origin of an address.
#include <string>

#include "cloudwire/CloudwireExport.h"

// The current time as an HTTP date, "Thu, 03 Nov 2011 02:27:39 GMT" (English names, UTC).
CLOUDWIRE_API std::string formatHttpDate();

// Header encoding: letters, digits and "-_.!~*'()/" unchanged; every white-space byte "%20"; every
// other byte "%" and two upper-case hexadecimal digits.
CLOUDWIRE_API void percentEncode(const std::string& in, std::string& out);

// Encoding of one path segment or one query value taken from data: everything but letters, digits
// and "-._~" becomes "%XX", so a name holding "/", "?", "&", "#", "%" or blanks stays one segment
// or one value.
CLOUDWIRE_API std::string encodeUrlComponent(const std::string& in);

// Scheme, host and port of an absolute http(s) address, lower-cased, with the default port filled in.
struct CLOUDWIRE_API UrlOrigin {
    std::string scheme;
    std::string host;
    int port = 0;

    bool valid() const { return !scheme.empty() && !host.empty() && port > 0; }
    bool operator==(const UrlOrigin& other) const {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

// The origin of an "http://" or "https://" address; an invalid origin for anything else.
CLOUDWIRE_API UrlOrigin urlOrigin(const std::string& url);
