#include "upgrader/Version.h"

#include <vector>

namespace upgrader {

CVersion::CVersion(const std::wstring& text) : text_(text) { Parse(); }

int CVersion::Parse() {
    for (uint32_t& c : components_) c = 0;
    if (text_.empty() || text_.find_first_not_of(L"0123456789.") != std::wstring::npos) return -1;
    uint32_t values[5] = {0, 0, 0, 0, 0};
    size_t start = 0;
    for (int part = 0; part < 5; ++part) {
        // The leading digits of the part; values past 32 bits wrap as unsigned numbers do.
        uint32_t value = 0;
        for (size_t i = start; i < text_.size() && text_[i] >= L'0' && text_[i] <= L'9'; ++i)
            value = value * 10u + static_cast<uint32_t>(text_[i] - L'0');
        values[part] = value;
        const size_t dot = text_.find(L'.', start);
        if (dot == std::wstring::npos || dot > 100) break;
        start = dot + 1;
    }
    components_[0] = values[0];
    components_[1] = values[1];
    components_[2] = values[2];
    uint32_t fourth = values[3];
    while (fourth > 9999) fourth /= 10;
    components_[3] = fourth / 100;
    components_[4] = fourth % 100;
    components_[5] = values[4];
    return 0;
}

bool CVersion::operator<(const CVersion& other) const {
    for (int i = 0; i < 6; ++i) {
        if (components_[i] != other.components_[i]) return components_[i] < other.components_[i];
    }
    return false;
}

bool CVersion::operator>(const CVersion& other) const {
    for (int i = 0; i < 6; ++i) {
        if (components_[i] != other.components_[i]) return components_[i] > other.components_[i];
    }
    return false;
}

}  // namespace upgrader
