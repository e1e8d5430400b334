#pragma once
// Image strings of skins: a bare file name, or name='value' pairs
//   file='..\Image\x.png' source='l,t,r,b' dest='l,t,r,b' corner='l,t,r,b' fade='0-255'
//   mask='#AARRGGBB' hole='true' xtiled='true' ytiled='true'
// source is the part of the picture (whole when absent), dest the place inside the control (the
// whole control when absent), corner the nine-slice borders kept unscaled. Unknown names are ignored.
#include <string>

#include "platform/Export.h"
#include "platform/messages/WindowTypes.h"

namespace dui {

struct ImageString {
    std::wstring file;
    RECT source{};
    bool hasSource = false;
    RECT dest{};
    bool hasDest = false;
    RECT corner{};
    int fade = 255;
    DWORD mask = 0;
    bool hole = false;
    bool xtiled = false;
    bool ytiled = false;
};

// False for an empty string or pairs without a file.
ZPLAT_API bool parseImageString(const std::wstring& text, ImageString* out);

}  // namespace dui
