#pragma once
// A dotted version number ("2.1.0.1234") in the six components the update check compares.
#include <cstdint>
#include <string>

namespace upgrader {

class CVersion {
public:
    explicit CVersion(const std::wstring& text);

    // 0, or -1 for a text that is not a version (all components then stay 0).
    int Parse();

    bool operator<(const CVersion& other) const;
    bool operator>(const CVersion& other) const;

    const std::wstring& text() const { return text_; }
    uint32_t component(int index) const { return components_[index]; }

private:
    std::wstring text_;
    uint32_t components_[6] = {0, 0, 0, 0, 0, 0};
};

}  // namespace upgrader
