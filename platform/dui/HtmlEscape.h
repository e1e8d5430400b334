#pragma once
// Outside text (names, titles, messages of the server) put into a showhtml label: every markup
// character escaped, so that the label shows the text itself and no font, colour, bold, line or
// link of it takes effect. Only "{" opens a tag; it becomes the tag "{{}", which shows one "{".
#include <string>

#include "platform/Export.h"

namespace dui {

ZPLAT_API std::wstring escapeHtmlText(const std::wstring& text);

}  // namespace dui
