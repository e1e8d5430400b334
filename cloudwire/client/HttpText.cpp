/*
 * Builds text for HTTP requests and splits addresses into comparable origins. The two encoders go
 * byte by byte and share isAsciiAlnum and appendHex, but keep different punctuation. The date is
 * worked out from the Unix time with name tables of its own, so neither the locale nor the time
 * zone of the process changes it. urlOrigin fills its result only after the checks have passed, so
 * a caller tests valid() before relying on the parts.
 */
#include "cloudwire/client/HttpText.h"

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <ctime>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

bool isAsciiAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The unsigned type keeps both table indexes within 0 to 15: 0xE9 gives 14 and 9, so "%E9".
void appendHex(std::string& out, unsigned char c) {
    out += '%';
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0x0F];
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    // Counts from 1 March of year 0, so that a leap day is the last day of its counted year. Unix
    // day 0 becomes 719468: era 4, day of era 135080, year of era 369, day of year 306, which
    // comes out as 1 January 1970.
    days += 719468;
    // Integer division truncates toward zero, so a negative count is lowered first to round down:
    // -1 belongs to era -1, not 0.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    // Shifted months 10 and 11 are January and February, which belong to the next calendar year;
    // hence the 1 added to the year below.
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string formatHttpDate() {
    // Starts with Thursday because 1970-01-01 was one, so days % 7 is the index.
    static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (now < 0) return "Thu, 03 Nov 2011 02:27:39 GMT";
    const int64_t days = now / 86400;
    const int64_t secondsOfDay = now % 86400;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[128];
    std::snprintf(text, sizeof(text), "%s, %02u %s %04" PRId64 " %02d:%02d:%02d GMT", kDays[days % 7], day,
                  kMonths[month - 1], year, static_cast<int>(secondsOfDay / 3600),
                  static_cast<int>(secondsOfDay / 60 % 60), static_cast<int>(secondsOfDay % 60));
    std::string result = text;
    return result.empty() ? "Thu, 03 Nov 2011 02:27:39 GMT" : result;
}

void percentEncode(const std::string& in, std::string& out) {
    static const std::string kKept = "-_.!~*'()/";
    // in and out must be different strings, since out is emptied before in is read.
    out.clear();
    out.reserve(in.size());
    for (char ch : in) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (isAsciiAlnum(c) || kKept.find(ch) != std::string::npos) {
            out += ch;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            // Line breaks are replaced too, so an encoded value cannot start a new header line:
            // "a\r\nb" becomes "a%20%20b".
            out += "%20";
        } else {
            appendHex(out, c);
        }
    }
}

std::string encodeUrlComponent(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    for (char ch : in) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (isAsciiAlnum(c) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out += ch;
        } else {
            appendHex(out, c);
        }
    }
    return out;
}

UrlOrigin urlOrigin(const std::string& url) {
    UrlOrigin origin;
    std::string scheme;
    size_t rest = 0;
    auto startsWithNoCase = [&url](const char* prefix) {
        size_t i = 0;
        for (; prefix[i] != '\0'; ++i) {
            if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        }
        return true;
    };
    if (startsWithNoCase("https://")) {
        scheme = "https";
        rest = 8;
    } else if (startsWithNoCase("http://")) {
        scheme = "http";
        rest = 7;
    } else {
        return origin;
    }
    // A backslash ends the authority as well; otherwise "a\@b" would yield host b instead of a.
    const size_t authorityEnd = url.find_first_of("/?#\\", rest);
    std::string authority =
        url.substr(rest, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - rest);
    // User information is dropped up to the last "@", before the search for a colon:
    // "user:pw@host:8443" leaves "host:8443".
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    std::string host;
    std::string port;
    // An IPv6 literal has colons of its own, so its port is looked for only after the bracket:
    // "[::1]:8443" gives host "[::1]" and port 8443.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return origin;
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return origin;
            port = authority.substr(close + 2);
        }
    } else {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
    }
    if (host.empty()) return origin;
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int portNumber = scheme == "https" ? 443 : 80;
    if (!port.empty()) {
        // At most five digits, so the sum cannot overflow an int; 99999 still fits and fails the
        // range check. An empty port, as in "host:", keeps the default.
        if (port.size() > 5) return origin;
        portNumber = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return origin;
            portNumber = portNumber * 10 + (c - '0');
        }
        if (portNumber <= 0 || portNumber > 65535) return origin;
    }
    origin.scheme = scheme;
    origin.host = host;
    origin.port = portNumber;
    return origin;
}
