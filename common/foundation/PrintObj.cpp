/*
 * Collects short items into comma-separated lines, measuring each finished item, comma included,
 * before deciding which line takes it.
 */
#include "common/foundation/PrintObj.h"

namespace {
const unsigned kMaxLineLength = 200;
}

PrintObj::PrintObj() : lineLength(0) {}

PrintObj::~PrintObj() {}

void PrintObj::append(const std::string& value) {
    item << value << ",";
    const std::string text = item.str();
    const unsigned length = static_cast<unsigned>(text.size());
    // At lineLength 195, "abcd," still fits (200), while "abcde," would make 201 and starts a new
    // line of length 6.
    if (lineLength + length <= kMaxLineLength) {
        lineLength += length;
    } else {
        output << "\n";
        lineLength = length;
    }
    output << text;
    item.str(std::string());
    item.clear();
}

std::string PrintObj::str() const { return output.str(); }
