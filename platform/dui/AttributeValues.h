#pragma once
// Reading attribute values of skin XML: "true"/"false", colours ("#"? + AARRGGBB hex), rectangles
// "l,t,r,b", sizes "w,h" and numbers. Malformed values leave what they would set unchanged.
#include <string>

#include "platform/dui/DuiString.h"
#include "platform/messages/WindowTypes.h"

namespace dui {

bool parseBool(LPCTSTR value);
// A decimal number (an optional sign, digits); false when there is none or it is beyond
// +-16 777 216 (no attribute needs more, and sums of coordinates stay far from overflow).
bool parseInt(LPCTSTR value, int* out);
// Up to four comma-separated numbers; missing ones are 0. False when the first is not a number.
bool parseRect(LPCTSTR value, RECT* out);
bool parseSize(LPCTSTR value, SIZE* out);
// "#FF112233", "FF112233" or "0xFF112233"; six digits get alpha FF.
bool parseColor(LPCTSTR value, DWORD* out);

// The next name='value' (or name="value") pair of an attribute list such as the values of a
// Default element or an image string; false at the end. *position moves past the pair.
bool nextQuotedPair(const std::wstring& list, size_t* position, std::wstring* name, std::wstring* value);

}  // namespace dui
