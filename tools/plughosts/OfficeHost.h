#pragma once
// The office hosts: an application in the role of one of the three office programs (or of a
// program that is none of them), with its language settings, an event source whose Advise a test
// can make fail, and an active document that is a real file (or one never saved); the add-ins of
// the program loaded from their keys and connected, their ribbon read and its button drawn in the
// host's window as its callbacks say; a click on the button runs its action.
#include <memory>
#include <string>

#include "platform/com/PlugInterfaces.h"
#include "tools/plughosts/AddIns.h"
#include "tools/plughosts/HostFrame.h"
#include "tools/plughosts/HostObject.h"
#include "tools/plughosts/Protocol.h"

namespace plughosts {

enum class OfficeRole { Word, Excel, PowerPoint, Other };

// "word", "excel", "powerpoint" or "other"; false for anything else.
bool officeRoleOf(const std::string& name, OfficeRole* role);

class LanguageSettingsObject : public HostObject<Office::LanguageSettings> {
public:
    explicit LanguageSettingsObject(LANGID language);
    HRESULT get_LanguageID(Office::MsoAppLanguageID Id, int* languageId) override;

private:
    LANGID language_;
};

// The state of the program the application object shows.
struct OfficeState {
    OfficeRole role = OfficeRole::Word;
    LANGID language = 1033;
    bool hasDocument = false;
    std::wstring folder;  // "" for a document never saved
    std::wstring name;
    bool saved = true;
};

class OfficeHost {
public:
    OfficeHost(OfficeRole role, LANGID language);
    ~OfficeHost();
    OfficeHost(const OfficeHost&) = delete;
    OfficeHost& operator=(const OfficeHost&) = delete;

    IDispatch* application() const { return application_; }
    OfficeRole role() const { return state_->role; }
    HostFrame* window() const { return frame_; }
    bool showWindow();

    Answer handle(const Command& command);
    Answer open(const std::wstring& path);
    Answer newDocument();
    // The add-ins of the program's key (for a program that is none of the three: of the key
    // named, Word's by default).
    Answer start(const std::wstring& program = std::wstring());
    Answer refresh();
    Answer click(const std::wstring& buttonId);
    Answer closeDocument();
    Answer stop();
    // Drops the host's own references (after stop), for the leak report.
    void dropApplication();
    // The program's key name below Software\Microsoft\Office.
    std::wstring programName() const;

private:
    void redraw();

    std::shared_ptr<OfficeState> state_;
    IDispatch* application_ = nullptr;
    EventSource* events_ = nullptr;  // the application's own (null for a program that is none)
    AddIns addIns_;
    HostFrame* frame_ = nullptr;
};

}  // namespace plughosts
