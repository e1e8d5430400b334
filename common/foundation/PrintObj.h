#pragma once
// Joins many short items into one comma-separated text for a single log line, broken into lines
// of at most 200 characters.
#include <sstream>
#include <string>

#include "common/foundation/FoundationExport.h"

class FOUNDATION_API PrintObj {
public:
    PrintObj();
    virtual ~PrintObj();

    // Completes the pending item with the value and a comma and moves it to the output.
    void append(const std::string& value);
    std::string str() const;

    std::stringstream output;
    // The item being built: callers may write a prefix into it before append.
    std::stringstream item;
    unsigned lineLength;
};
