#pragma once
// Request bodies of listings, searches and operations on single nodes.
#include <cstdint>
#include <string>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/PageParam.h"

class CLOUDWIRE_API JsonGenerationFiles {
public:
    static int genListFolder(const PageParam& param, DATA_BUFFER_STRU& body);
    // The keyword goes out without its leading and trailing white space.
    static int genSearch(const PageParam& param, const std::string& keyword, bool withPath,
                         DATA_BUFFER_STRU& body);
    static int genNewName(const std::string& name, DATA_BUFFER_STRU& body);
    static int genSecurity(const std::string& expiredDate, int64_t secretLevelId,
                           int64_t expiredSecretLevelId, DATA_BUFFER_STRU& body);
    static int genDestFolder(const int64_t& destParent, const int64_t& destOwnerId, bool autoRename,
                             DATA_BUFFER_STRU& body);
    // folderKind 1 sends the extra type "computer", 2 "disk"; operate 1 marks a new folder. The
    // content times are FILETIMEs and go out as Unix milliseconds.
    static int genNewFolder(const std::string& name, const int64_t& parent, const int64_t& contentCreatedAt,
                            const int64_t& contentModifiedAt, const int& folderKind, bool autoMerge,
                            const int64_t& operate, DATA_BUFFER_STRU& body);
    // fileName, refreshToken and userName are in the ANSI code page and go out as UTF-8.
    static int genOnLineEditUrl(const int64_t& currentUser, std::string& fileName, const int64_t& ownerBy,
                                const int64_t& nodeId, const int64_t& unused, std::string& refreshToken,
                                std::string& userName, DATA_BUFFER_STRU& body);
    static int genLimitNumFiles(std::vector<int64_t> ids, DATA_BUFFER_STRU& body);
};
