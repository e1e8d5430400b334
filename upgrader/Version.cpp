/*
 * Wraps Vessa::ClientVersion for parsing, ordering and access by index; call Parse after
 * construction, since the constructor only passes the text on.
 */
#include "upgrader/Version.h"

namespace upgrader {

CVersion::CVersion(const std::wstring& text) : version_(text) {}

int CVersion::Parse() {
    // Rebuilding from the text gives a repeated call fresh fields.
    version_ = Vessa::ClientVersion(version_.text);
    return version_.parse();
}

bool CVersion::operator<(const CVersion& other) const { return version_ < other.version_; }

bool CVersion::operator>(const CVersion& other) const { return other.version_ < version_; }

uint32_t CVersion::component(int index) const {
    const uint32_t components[] = {version_.major,     version_.minor,    version_.patch,
                                   version_.buildHigh, version_.buildLow, version_.extra};
    return index >= 0 && index < 6 ? components[index] : 0;
}

}  // namespace upgrader
