#pragma once
// The shape every recording stand-in of a page (or of the navigation) shares: it records its
// making, its end and the notifications handed to it, and is the one of the process.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/dui/Dui.h"
#include "platform/text/Text.h"
#include "zivra/testkit/fakes/ShellFakes.h"

namespace zivratest {

template <class Interface>
class StandInPage : public Interface {
public:
    explicit StandInPage(std::string name) : name_(std::move(name)) { recordCall(name_ + "::getInstance"); }
    ~StandInPage() override {
        recordCall("delete " + name_);
        if (Interface* self = this; instance == self) instance = nullptr;
    }
    static inline Interface* instance = nullptr;
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI&) override {
        recordCall(name_ + "::executeFunc " + zplat::wideToUtf8(key));
    }

protected:
    void record(const std::string& what) { recordCall(name_ + "::" + what); }
    std::string name_;
};

// The process's stand-in of the page's interface, made on first use.
template <class Page, class... Args>
typename Page::InterfaceType* pageInstance(const char* name, Args... args) {
    using Interface = typename Page::InterfaceType;
    if (StandInPage<Interface>::instance == nullptr) StandInPage<Interface>::instance = new Page(name, args...);
    return StandInPage<Interface>::instance;
}

inline std::string number(int64_t value) { return std::to_string(value); }
inline std::string text(const std::wstring& value) { return zplat::wideToUtf8(value); }
inline std::string ids(int64_t ownerId, int64_t folderId) { return number(ownerId) + " " + number(folderId); }

// Whether the page shows that folder, as the script says; the question is recorded.
inline bool answerShowing(const std::string& page, int64_t ownerId, int64_t folderId) {
    recordCall(page + "::isShowingFolder " + ids(ownerId, folderId));
    const ShellScript& script = shellScript();
    auto shown = script.shownFolders.find(page);
    return shown != script.shownFolders.end() && shown->second == std::make_pair(ownerId, folderId);
}

// Whether the page takes the thumbnail, as the script says; the question is recorded.
inline bool answerThumbnail(const std::string& page, const std::string& key) {
    recordCall(page + "::updateThumbnail " + key);
    return shellScript().thumbnailTaker == page;
}

}  // namespace zivratest
