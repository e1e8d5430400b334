#pragma once
// A client version text ("2.1.3.20220324") as the six numbers the update check compares in order,
// and the check whether an offered version is newer than the installed one. The update service
// reads versions through the same record, so that both sides agree on which version is newer.
#include <cstdint>
#include <string>

namespace Vessa {

struct ClientVersion {
    std::wstring text;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    uint32_t buildHigh = 0;
    uint32_t buildLow = 0;
    uint32_t extra = 0;

    // Copies the text and parses it (a text that is no version keeps every number 0).
    explicit ClientVersion(const std::wstring& versionText);

    // 0 when parsed; -1 when the text is not a version (the numbers are left as they are). Up to
    // five dot-separated entries: major, minor, patch, the build (divided by 10 while above 9999,
    // then split into its hundreds and the rest) and extra.
    int parse();
    // Not empty, and nothing but digits and dots.
    bool isDigitsAndDots() const;
};

// The first differing number decides, in the order major, minor, patch, buildHigh, buildLow, extra.
bool operator<(const ClientVersion& left, const ClientVersion& right);

// True when the offered version (narrow text in the system code page; one leading lower-case "v"
// is dropped) is higher than the installed one, "MainVersion" of the setting key (the machine's,
// else the user's). False when neither holds it, or both texts are empty.
bool getMainVersion(const std::string& offeredVersion);

}  // namespace Vessa
