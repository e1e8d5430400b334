#pragma once
// The name rules and the classified-file check of a session: whether a local file's name is
// forbidden by a rule, whether a name is acceptable at all, and whether a file is a classified
// document that must not leave the computer. Session-wide: the signed-in context creates it and
// its clones share it.
#include <string>

#include "common/CommonExport.h"

class UserContext;

// Rule kinds as stored: 0 the name begins with the rule, 1 ends with it, 2 "\" + name + "\"
// contains it, 8 a name without "\" contains it. addFilter also takes 4 (the whole name), 5 (its
// beginning), 6 (its end) and 7 (its extension), which it stores as kind 2 patterns.
enum FilterKind : int {
    FILTER_START_WITH = 0,
    FILTER_END_WITH = 1,
    FILTER_CONTAIN = 2,
    FILTER_NAME = 4,
    FILTER_NAME_START = 5,
    FILTER_NAME_END = 6,
    FILTER_EXTENSION = 7,
    FILTER_NAME_CONTAIN = 8,
};

class COMMON_API FilterMgr {
public:
    FilterMgr();
    FilterMgr(const FilterMgr& other);
    FilterMgr& operator=(const FilterMgr& other);
    virtual ~FilterMgr();

    // Null when memory runs out. The reserved characters and device names are rules from the start.
    static FilterMgr* create(UserContext* owner);

    // True when the name (the text after the last "\", or the whole text) matches a rule.
    virtual bool isFiltered(const std::wstring& path) = 0;
    // Adds or re-kinds a rule (lower-cased); an empty rule is ignored. 0.
    virtual int addFilter(const std::wstring& rule, int kind) = 0;
    // True when the file must be held back as classified.
    virtual bool isVelt(const std::wstring& path) = 0;
    // 0; -9408 for an empty path or name or a name ending with "."; -9024 for a name of 247 UTF-16
    // units or more.
    virtual int checkFileName(const std::wstring& path) = 0;

    // Whether the other product that the classified-file check works with is installed.
    static bool isCorvaneDevice();
};
