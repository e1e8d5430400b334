/*
 * Checks the text helpers behind a request by calling them directly, with no server or client:
 * encoding, joining addresses, reading the origin of a URL, the date format, and masking of
 * secrets. Apart from the date check, a group pairs a struct of input and expected output with a
 * parameterised suite, and the table below the suite supplies its rows. The rows share no state,
 * so a new rule can be pinned by adding a row.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

#include "cloudwire/client/HttpRequest.h"
#include "cloudwire/client/HttpText.h"
#include "cloudwire/client/SecretMask.h"

namespace {

// The same input goes through both encoders because they differ: the header form keeps `!*'()/`
// and turns whitespace controls into spaces, while the component form escapes them by their own
// codes.
struct EncodeCase {
    std::string in;
    std::string header;     // percentEncode
    std::string component;  // encodeUrlComponent
};

// GoogleTest finds PrintTo by the namespace of its argument, so it has to stay beside the struct.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.in; }

class Encoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encoding, EncodesHeaderValuesAndUrlComponents) {
    // Starts non-empty so that an encoder which appends to its output fails, even on the empty
    // row, where the result must be "".
    std::string header = "left over";
    percentEncode(GetParam().in, header);
    EXPECT_EQ(header, GetParam().header);
    EXPECT_EQ(encodeUrlComponent(GetParam().in), GetParam().component);
}

// Bytes are encoded one at a time with no check for valid UTF-8, so a lone 0xFF becomes %FF. A
// percent sign is itself encoded: "d%e" gives "d%25e", so encoding a text twice changes it again.
INSTANTIATE_TEST_SUITE_P(Texts, Encoding,
                         testing::Values(EncodeCase{"", "", ""},
                                         EncodeCase{"abcXYZ019", "abcXYZ019", "abcXYZ019"},
                                         EncodeCase{"-_.!~*'()/", "-_.!~*'()/", "-_.%21~%2A%27%28%29%2F"},
                                         EncodeCase{"a b", "a%20b", "a%20b"},
                                         EncodeCase{"\t\n\v\f\r", "%20%20%20%20%20", "%09%0A%0B%0C%0D"},
                                         EncodeCase{"a&b?c#d%e", "a%26b%3Fc%23d%25e", "a%26b%3Fc%23d%25e"},
                                         EncodeCase{"x=1;y", "x%3D1%3By", "x%3D1%3By"},
                                         EncodeCase{"\xC3\xA9\xFF", "%C3%A9%FF", "%C3%A9%FF"},
                                         EncodeCase{"../etc", "../etc", "..%2Fetc"}));

struct UriCase {
    std::string base;
    std::string path;
    bool absolute;
    std::string url;
};

void PrintTo(const UriCase& c, std::ostream* os) { *os << c.path; }

class Uris : public testing::TestWithParam<UriCase> {};

TEST_P(Uris, JoinsBaseAndRelativePathsOnly) {
    const UriCase& c = GetParam();
    // Checked apart from the join, so a failure shows whether the detection or the joining went
    // wrong.
    EXPECT_EQ(HttpRequest::isHaveProto(c.path), c.absolute) << c.path;
    HttpRequest request;
    request.setUri(c.base, c.path);
    EXPECT_EQ(request.url(), c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Uris,
    testing::Values(UriCase{"https://h/api/v2", "/users/1", false, "https://h/api/v2/users/1"},
                    UriCase{"https://h/api/v2", "https://u/x", true, "https://u/x"},
                    UriCase{"https://h/api/v2", "http://u/x", true, "http://u/x"},
                    UriCase{"https://h/api/v2", "/a?b=http://c", false, "https://h/api/v2/a?b=http://c"},
                    UriCase{"https://h/api/v2", "HTTPS://u/x", false, "https://h/api/v2HTTPS://u/x"},
                    UriCase{"https://h/api/v2", "ftp://u/x", false, "https://h/api/v2ftp://u/x"},
                    UriCase{"https://h/api/v2", "", false, "https://h/api/v2"}));

struct OriginCase {
    std::string url;
    bool valid;
    std::string scheme;
    std::string host;
    int port;
};

void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.url; }

class Origins : public testing::TestWithParam<OriginCase> {};

TEST_P(Origins, ParsesSchemeHostAndPort) {
    const OriginCase& c = GetParam();
    const UrlOrigin origin = urlOrigin(c.url);
    EXPECT_EQ(origin.valid(), c.valid) << c.url;
    // For a refused URL only valid() is defined by these rows; the remaining fields are not
    // compared.
    if (!c.valid) return;
    EXPECT_EQ(origin.scheme, c.scheme) << c.url;
    EXPECT_EQ(origin.host, c.host) << c.url;
    EXPECT_EQ(origin.port, c.port) << c.url;
}

// Scheme and host come out in lower case, an IPv6 host keeps its brackets, and a missing port
// becomes 443 or 80 by scheme. A "#" ends the host part, so an "@" after it names no host. Port 0,
// a port above 65535, a non-digit in the port, an empty host or another scheme makes the origin
// invalid.
INSTANTIATE_TEST_SUITE_P(
    Urls, Origins,
    testing::Values(OriginCase{"https://Cloud.Example/api/v2", true, "https", "cloud.example", 443},
                    OriginCase{"http://cloud.example", true, "http", "cloud.example", 80},
                    OriginCase{"https://127.0.0.1:8443/x?y", true, "https", "127.0.0.1", 8443},
                    OriginCase{"https://[::1]:9/x", true, "https", "[::1]", 9},
                    // The host after a user part is the host the request goes to.
                    OriginCase{"https://cloud.example@evil.example/x", true, "https", "evil.example", 443},
                    OriginCase{"https://evil.example#@cloud.example/", true, "https", "evil.example", 443},
                    OriginCase{"https://h:0/", false, "", "", 0},
                    OriginCase{"https://h:99999/", false, "", "", 0},
                    OriginCase{"https://h:8a/", false, "", "", 0}, OriginCase{"ftp://h/", false, "", "", 0},
                    OriginCase{"/relative", false, "", "", 0}, OriginCase{"https:///x", false, "", "", 0}));

// The date depends on the clock, so the pattern fixes its form and not its value. regex_match has
// to cover the whole string, so extra text at either end fails.
TEST(HttpDate, IsAnRfc1123DateInGmt) {
    const std::string date = formatHttpDate();
    EXPECT_TRUE(std::regex_match(date, std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
                                                  "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                  "20[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT")))
        << date;
}

struct MaskCase {
    std::string in;
    std::string out;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.in; }

class Masking : public testing::TestWithParam<MaskCase> {};

TEST_P(Masking, HidesSecretsAndKeepsTheRest) { EXPECT_EQ(maskSecrets(GetParam().in), GetParam().out); }

// The whole value becomes three stars whatever its length, and the text around it stays, even the
// spaces about a colon. An escaped quote does not end a JSON value, so `p\"w` is hidden whole; in
// a URL the value runs up to "&" or "#". The key "code" is left readable although "accessCode" is
// masked.
INSTANTIATE_TEST_SUITE_P(
    Texts, Masking,
    testing::Values(
        MaskCase{R"({"token":"abc","refreshToken":"def","userId":7})",
                 R"({"token":"***","refreshToken":"***","userId":7})"},
        MaskCase{R"({"loginName":"ann","password" : "p\"w"})", R"({"loginName":"ann","password" : "***"})"},
        MaskCase{R"({"plainAccessCode":"1234","AccessCode":"x","secret":"s"})",
                 R"({"plainAccessCode":"***","AccessCode":"***","secret":"***"})"},
        MaskCase{"https://h/api/v2/links?accessCode=12%2034&name=a",
                 "https://h/api/v2/links?accessCode=***&name=a"},
        MaskCase{"https://h/x?a=1&token=zzz#f", "https://h/x?a=1&token=***#f"},
        MaskCase{R"({"code":"Unauthorized","message":"bad"})", R"({"code":"Unauthorized","message":"bad"})"},
        MaskCase{"plain text without secrets", "plain text without secrets"}));

struct HeaderMaskCase {
    std::string name;
    std::string value;
    std::string shown;
};

void PrintTo(const HeaderMaskCase& c, std::ostream* os) { *os << c.name << ": " << c.value; }

class HeaderMasking : public testing::TestWithParam<HeaderMaskCase> {};

TEST_P(HeaderMasking, HidesSecretHeaderValues) {
    EXPECT_EQ(maskHeaderValue(GetParam().name, GetParam().value), GetParam().shown);
}

// An empty secret stays empty, so the output still tells a header without a value from one whose
// value was hidden.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderMasking,
    testing::Values(HeaderMaskCase{"Authorization", "tok", "***"},
                    HeaderMaskCase{"x-access-token", "tok", "***"}, HeaderMaskCase{"x-app-key", "k", "***"},
                    HeaderMaskCase{"Authorization", "", ""},
                    HeaderMaskCase{"Date", "Thu, 03 Nov 2011 02:27:39 GMT", "Thu, 03 Nov 2011 02:27:39 GMT"},
                    HeaderMaskCase{"x-device-sn", "SN1", "SN1"}));

}  // namespace
