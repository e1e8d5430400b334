/*
 * Declares stateless writers that each turn their arguments into one JSON body in the caller's
 * buffer.
 */
#pragma once
// Request bodies of node access control.
#include <cstdint>
#include <string>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"

class CLOUDWIRE_API JsonGenerationAccessNodes {
public:
    // {"role", "resource": [{"ownerId", "nodeId"}], "user": [{"id", "type"}]}
    static int genAddAccessNode(const int64_t& ownerId, const int64_t& userId, const int64_t& nodeId,
                                const std::string& userType, const std::string& role, DATA_BUFFER_STRU& out);
    // The body holds the role alone and names neither node nor user.
    static int genUpdateAccessNode(const std::string& role, DATA_BUFFER_STRU& out);
    // Offset comes before limit; both are int, so swapped arguments still compile.
    static int genListAccessNode(const int64_t& nodeId, const int& offset, const int& limit,
                                 DATA_BUFFER_STRU& out);
};
