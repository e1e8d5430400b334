#pragma once
// The loader of the outside check library that tells whether a file is a classified document.
// The library is loaded once, from the install folder only, and kept until the checker ends.
#include <set>
#include <string>

#include "platform/loader/Loader.h"

class UserContext;

class VeltChecker {
public:
    // Loads the library and sets its environment up; isReady tells whether that worked.
    explicit VeltChecker(UserContext* owner);
    virtual ~VeltChecker();
    VeltChecker(const VeltChecker&) = delete;
    VeltChecker& operator=(const VeltChecker&) = delete;

    bool isReady() const { return ready_; }
    // Whether the file must be held back: true when the library reports it classified, and true
    // when the library cannot answer, since a file that was not checked must not leave the computer.
    // False for files whose extension is never checked.
    bool isVelt(const std::wstring& path);

private:
    bool init();

    UserContext* owner_;
    bool ready_ = false;
    HMODULE library_ = nullptr;
    std::set<std::wstring> skippedExtensions_;  // exact, letter case included
};
