/*
 * Decides whether a file must be held back by asking a dynamically loaded check library for a
 * textual verdict and searching that for the classified tag. The constructor fills the set of
 * skipped extensions and runs init, which loads the library and calls SetCheckEnv once; isVelt
 * relies on that outcome through ready_. Each check then looks up CheckFile and ReleaseMemory by
 * name, and the destructor unloads the library. Apart from skipped extensions, a failure at any
 * step counts as classified.
 */
#include "common/session/VeltChecker.h"

#include <cstring>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

const char kModule[] = "FilterMgr";
// Matched as literal text, not parsed as XML, so a space or attribute inside the element would
// keep it from matching.
const char kClassifiedTag[] = "<ResultType>4</ResultType>";

// The library's exports, C calling convention; texts are UTF-16 with a closing zero.
extern "C" {
// These signatures must agree with the library's exports exactly: GetProcAddress checks only the
// name, and a mismatch would corrupt the call instead of failing to load.
typedef int (*SetCheckEnvFunction)(const char16_t* environment, int flags);
typedef const char* (*CheckFileFunction)(const char16_t* path, int first, int second, const char16_t* third,
                                         const char16_t* fourth, int fifth);
typedef void (*ReleaseMemoryFunction)(const char* result);
}

// Extensions whose files are never checked: pictures, media, programs and archives.
const wchar_t* const kSkippedExtensions[] = {
    L"jpg",  L"jpeg", L"png", L"bmp",     L"gif", L"tiff", L"tif",  L"psd",  L"ai",  L"cdr", L"ico",  L"dwg",
    L"uga",  L"x3d",  L"svg", L"eif",     L"abr", L"csh",  L"pat",  L"8bf",  L"grd", L"atn", L"asl",  L"avi",
    L"mpeg", L"mpg",  L"wmv", L"mp4",     L"mov", L"mkv",  L"rm",   L"rmvb", L"3gp", L"flv", L"swf",  L"m2t",
    L"m2ts", L"dat",  L"vob", L"fla",     L"aep", L"ppj",  L"vsp",  L"srt",  L"ssa", L"ass", L"mp3",  L"wma",
    L"wav",  L"mid",  L"ape", L"flac",    L"rtf", L"xps",  L"caj",  L"djvu", L"pdg", L"chm", L"ePub", L"exe",
    L"dll",  L"lib",  L"reg", L"lnk",     L"iso", L"bat",  L"html", L"htm",  L"js",  L"css", L"asp",  L"fon",
    L"ttf",  L"otf",  L"tmp", L"torrent", L"a7p", L"lst",  L"sh",   L"so",   L"a",   L"o",   L"mk",   L"bak",
    L"pst",  L"ost",  L"jar", L"tar",     L"nsf", L"hdx",  L"bin",  L"db",
};

template <typename Function>
Function exportOf(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(GetProcAddress(library, name));
}

}  // namespace

VeltChecker::VeltChecker(UserContext* owner) : owner_(owner) {
    for (const wchar_t* extension : kSkippedExtensions) skippedExtensions_.insert(extension);
    ready_ = init();
}

// The library is null after a failed init, which has already released whatever it loaded.
VeltChecker::~VeltChecker() {
    if (library_ != nullptr) FreeLibrary(library_);
}

bool VeltChecker::init() {
    Configure configure;
    if (ConfigureMgr* configureMgr = owner_->getConfigureMgr()) configureMgr->copyConfigure(configure);
    // The loader takes the file from the install folder alone and refuses one that others may change.
    const std::wstring file = configure.WorkPath + L"\\Scrutin.dll";
    library_ = LoadLibraryW(file.c_str());
    if (library_ == nullptr) {
        CLogAssist::WriteLog("VeltChecker::init", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "load dll failed.");
        return false;
    }
    auto setCheckEnv = exportOf<SetCheckEnvFunction>(library_, "SetCheckEnv");
    if (setCheckEnv == nullptr) {
        // The error code is read before FreeLibrary, which could overwrite it.
        CLogAssist::WriteLog("VeltChecker::init", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "load dll function failed.");
        FreeLibrary(library_);
        // Cleared so that the destructor does not free the same handle a second time.
        library_ = nullptr;
        return false;
    }
    // Runs before ready_ can become true, so no file is checked in an environment that was not set
    // up. Its return value plays no part in the outcome.
    setCheckEnv(u"", 0);
    return true;
}

bool VeltChecker::isVelt(const std::wstring& path) {
    // Only the text after the last dot counts: "a.tar.gz" gives "gz", which is not in the list and
    // is checked. A name without a dot gives an empty extension and is checked as well. For
    // "C:\v1.2\readme" the result is "2\readme", which matches nothing, so that file is also
    // checked.
    const size_t dot = path.find_last_of(L'.');
    const std::wstring extension = dot == std::wstring::npos ? std::wstring() : path.substr(dot + 1);
    // Never checked, so never held back, whatever state the library is in.
    if (skippedExtensions_.count(extension) != 0) return false;
    if (!ready_) {
        CLogAssist::WriteLog("VeltChecker::isVelt", __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                             "check library not loaded, file held back as classified.");
        return true;
    }
    auto checkFile = exportOf<CheckFileFunction>(library_, "CheckFile");
    if (checkFile == nullptr) {
        CLogAssist::WriteLog("VeltChecker::isVelt", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "load dll function failed.");
        return true;
    }
    // The converted text needs a name of its own, because the library reads through its pointer
    // during the call.
    const std::u16string units = zplat::wideToUtf16(path);
    const char* result = checkFile(units.c_str(), 1, 1, u"", u"", 0);
    if (result == nullptr) {
        CLogAssist::WriteLog("VeltChecker::isVelt", __LINE__, kModule, loglevel::kError, resultcode::kFailed,
                             "check library gave no result, file held back as classified.");
        return true;
    }
    CLogAssist::WriteLog("VeltChecker::isVelt", __LINE__, kModule, loglevel::kTrace, resultcode::kOk,
                         "pszResult:%s", result);
    // The verdict is taken before the release below, after which the result text may no longer be
    // read.
    const bool classified = std::strstr(result, kClassifiedTag) != nullptr;
    auto releaseMemory = exportOf<ReleaseMemoryFunction>(library_, "ReleaseMemory");
    if (releaseMemory == nullptr) {
        CLogAssist::WriteLog("VeltChecker::isVelt", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "load dll function failed.");
        // Without the release function even a verdict of not classified is dropped, and the file
        // is held back.
        return true;
    }
    // The text belongs to the library, so it goes back through the library's own function and not
    // through free or delete, which may use a different heap.
    releaseMemory(result);
    return classified;
}
