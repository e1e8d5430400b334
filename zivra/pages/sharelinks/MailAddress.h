#pragma once
// Whether a text is exactly one mail address that a mail may be sent to: one "@" with something on
// both sides, and no separator (",", ";", "<", ">", the full-width comma and semicolon), blank or
// control character anywhere, so that no text from the directory can add a recipient or a header.
#include <string>

namespace Vessa {

bool isSingleMailAddress(const std::string& address);

}  // namespace Vessa
