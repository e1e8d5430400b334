/*
 * Measures text in the window's font 12 and cuts it where it grows too wide. Both measuring
 * functions hold a FontTwelve for the length of the call, which selects the font and puts the
 * earlier one back. Text after the first line feed is not measured. Without a manager or device
 * context widths are 0, so non-negative bounds cut nothing.
 */
#include "zivra/controls/TextFit.h"

#include <algorithm>

namespace Vessa {

namespace {

constexpr int kEllipsisWidth = 12;
constexpr int kMeasureFont = 12;

// Selects font 12 into the manager's paint device context for as long as it lives.
class FontTwelve {
public:
    explicit FontTwelve(DuiLib::CPaintManagerUI* manager)
        : dc_(manager ? manager->GetPaintDC() : nullptr) {
        if (dc_ != nullptr) old_ = SelectObject(dc_, reinterpret_cast<HGDIOBJ>(manager->GetFont(kMeasureFont)));
    }
    ~FontTwelve() {
        if (dc_ != nullptr && old_ != nullptr) SelectObject(dc_, old_);
    }
    FontTwelve(const FontTwelve&) = delete;
    FontTwelve& operator=(const FontTwelve&) = delete;

    int width(const std::wstring& text, size_t count) const {
        if (dc_ == nullptr || count == 0) return 0;
        SIZE size{};
        GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(count), &size);
        return size.cx;
    }

private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

size_t firstLine(const std::wstring& text) {
    const size_t feed = text.find(L'\n');
    return feed == std::wstring::npos ? text.size() : feed;
}

}  // namespace

int measureFontTwelve(DuiLib::CPaintManagerUI* manager, const std::wstring& text) {
    const FontTwelve font(manager);
    return font.width(text, firstLine(text));
}

FittedText fitFontTwelve(DuiLib::CPaintManagerUI* manager, const std::wstring& text, int shown, int limit,
                         int wholeExtra) {
    const FontTwelve font(manager);
    const size_t end = firstLine(text);
    size_t shownCount = 0;
    int shownWidth = 0;
    int width = 0;
    // With shown 100 and limit 120, prefixes of 90, 105 and 118 pixels keep the text whole at 118
    // + wholeExtra. If a further character reaches 125, the text is cut after the 90 and the width
    // is 102.
    for (size_t i = 1; i <= end; ++i) {
        width = font.width(text, i);
        if (width <= shown) {
            shownCount = i;
            shownWidth = width;
        } else if (width > limit) {
            return FittedText{text.substr(0, shownCount) + L"...", shownWidth + kEllipsisWidth, true};
        }
    }
    // The text is returned with anything after its line feed, though the width covers the first
    // line alone.
    return FittedText{text, width + wholeExtra, false};
}

std::wstring withoutReturns(std::wstring text) {
    std::replace(text.begin(), text.end(), L'\r', L' ');
    return text;
}

}  // namespace Vessa
