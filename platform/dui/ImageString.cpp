/*
 * Reads a skin's image string into an ImageString, either as a bare file name or as name='value'
 * pairs. The result is built in a local copy and handed over only when a file was found, so on
 * failure the caller's object stays as it was.
 */
#include "platform/dui/ImageString.h"

#include "platform/dui/AttributeValues.h"

namespace dui {

bool parseImageString(const std::wstring& text, ImageString* out) {
    ImageString image;
    // A single "=" anywhere selects the pair form; a bare file name therefore cannot contain one.
    if (text.find(L'=') == std::wstring::npos) {
        image.file = text;
        while (!image.file.empty() && image.file.back() == L' ') image.file.pop_back();
        while (!image.file.empty() && image.file.front() == L' ') image.file.erase(0, 1);
    } else {
        size_t position = 0;
        std::wstring name, value;
        while (nextQuotedPair(text, &position, &name, &value)) {
            if (name == L"file" || name == L"res") {
                image.file = value;
            } else if (name == L"source") {
                // The flag follows parseRect, so a source that does not parse counts as absent.
                image.hasSource = parseRect(value.c_str(), &image.source);
            } else if (name == L"dest") {
                image.hasDest = parseRect(value.c_str(), &image.dest);
            } else if (name == L"corner") {
                parseRect(value.c_str(), &image.corner);
            } else if (name == L"fade") {
                int fade;
                // Clamped to 0..255: 300 becomes 255 and -5 becomes 0.
                if (parseInt(value.c_str(), &fade)) image.fade = fade < 0 ? 0 : (fade > 255 ? 255 : fade);
            } else if (name == L"mask") {
                parseColor(value.c_str(), &image.mask);
            } else if (name == L"hole") {
                image.hole = parseBool(value.c_str());
            } else if (name == L"xtiled") {
                image.xtiled = parseBool(value.c_str());
            } else if (name == L"ytiled") {
                image.ytiled = parseBool(value.c_str());
            }
        }
    }
    if (image.file.empty()) return false;
    *out = image;
    return true;
}

}  // namespace dui
