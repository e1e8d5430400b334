#pragma once
// A dotted version number ("2.1.0.1234") in the six components the update check compares: the
// client's own version record, so that the service and the client read a version alike.
#include <cstdint>
#include <string>

#include "zivra/ui_kit/ClientVersion.h"

namespace upgrader {

class CVersion {
public:
    explicit CVersion(const std::wstring& text);

    // 0, or -1 for a text that is not a version (all components then stay 0).
    int Parse();

    bool operator<(const CVersion& other) const;
    bool operator>(const CVersion& other) const;

    const std::wstring& text() const { return version_.text; }
    // major, minor, patch, the build's hundreds and rest, extra.
    uint32_t component(int index) const;

private:
    Vessa::ClientVersion version_;
};

}  // namespace upgrader
