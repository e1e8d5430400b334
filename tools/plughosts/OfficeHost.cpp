/*
 * Plays an office program towards its add-ins: it builds an application object for the chosen
 * role, runs the add-ins against it and draws their ribbon buttons in a window. Commands enter
 * through handle, change one OfficeState that host and application object share, and come back as
 * an Answer; redraw brings an existing window in line with that state and the add-ins' buttons.
 * The application reads the shared state at the time of a call, while a document object keeps a
 * copy. The event source is part of the application object, so the host's pointer to it must not
 * outlive application_. Add-ins are stopped before the application is released.
 */
#include "tools/plughosts/OfficeHost.h"

#include "platform/fs/FileSystem.h"
#include "platform/messages/Window.h"
#include "platform/text/Text.h"

namespace plughosts {

namespace {

// Posted by the window to itself after a ribbon click. lParam carries a heap-allocated
// std::wstring with the button id, which the receiver takes over and deletes.
constexpr UINT kClickMessage = WM_APP + 0x22;
// What a program answers for its active document while none is open.
constexpr HRESULT kNoDocument = static_cast<HRESULT>(0x800A1098u);

struct RoleFacts {
    const wchar_t* program;  // key name below Software\Microsoft\Office
    const wchar_t* ribbonId;
    const wchar_t* untitled;  // a new document's name
    const wchar_t* colour;    // of the title bar
};

// The pointers refer to string literals, so a returned copy stays valid for good. Other shares the
// last return with any value outside the enum.
RoleFacts factsOf(OfficeRole role) {
    switch (role) {
        case OfficeRole::Word:
            return {L"Word", L"Microsoft.Word.Document", L"Document1", L"#FF2B579A"};
        case OfficeRole::Excel:
            return {L"Excel", L"Microsoft.Excel.Workbook", L"Book1", L"#FF217346"};
        case OfficeRole::PowerPoint:
            return {L"PowerPoint", L"Microsoft.PowerPoint.Presentation", L"Presentation1", L"#FFB7472A"};
        case OfficeRole::Other:
            break;
    }
    return {L"Notes", L"Notes.Page", L"Page1", L"#FF555555"};
}

// A document of one of the programs, as it was when it was asked for.
template <class Doc>
class DocumentObject : public HostObject<Doc> {
public:
    DocumentObject(const char* kind, const IID& iid, const OfficeState& state)
        : HostObject<Doc>(kind, {iid}), folder_(state.folder), name_(state.name), saved_(state.saved) {
        // The dispatch properties forward to the getters below, so late-bound and early-bound
        // callers get the same answers. The template keyword is needed because the base class
        // depends on Doc.
        this->template property<BSTR>(L"Name", 1, [this](BSTR* out) { return get_Name(out); });
        this->template property<BSTR>(L"Path", 2, [this](BSTR* out) { return get_Path(out); });
        this->template property<BSTR>(L"FullName", 3, [this](BSTR* out) { return get_FullName(out); });
        this->template property<VARIANT_BOOL>(L"Saved", 4,
                                              [this](VARIANT_BOOL* out) { return get_Saved(out); });
    }
    HRESULT get_Name(BSTR* Name) override { return text(name_, Name); }
    HRESULT get_Path(BSTR* Path) override { return text(folder_, Path); }
    // A never-saved document has no folder and answers its bare name: "Document1" alone, but
    // folder "C:\Docs" and name "a.docx" give "C:\Docs\a.docx".
    HRESULT get_FullName(BSTR* FullName) override {
        return text(folder_.empty() ? name_ : folder_ + L"\\" + name_, FullName);
    }
    HRESULT get_Saved(VARIANT_BOOL* Saved) override {
        if (Saved == nullptr) return E_POINTER;
        *Saved = saved_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    // Hands out a fresh BSTR on each call, which the caller has to free.
    static HRESULT text(const std::wstring& value, BSTR* out) {
        if (out == nullptr) return E_POINTER;
        *out = SysAllocString(value.c_str());
        return S_OK;
    }
    std::wstring folder_;
    std::wstring name_;
    bool saved_;
};

// What the three applications have in common: name, language settings, the active document and
// the event source of their application events.
template <class App, class Doc>
class ApplicationBase : public HostObject<App> {
public:
    // active is the late-bound name of the active document, which differs by program
    // (ActiveDocument, ActiveWorkbook, ActivePresentation); the getter behind it is the same for
    // all three.
    ApplicationBase(const char* kind, const IID& appIid, const IID& docIid, const IID& events,
                    const wchar_t* active, std::shared_ptr<OfficeState> state)
        : HostObject<App>(kind, {appIid}),
          docIid_(docIid),
          state_(std::move(state)),
          events_(this, {events}) {
        this->template property<BSTR>(L"Name", 1, [this](BSTR* out) { return get_Name(out); });
        this->template property<Office::LanguageSettings*>(
            L"LanguageSettings", 2,
            [this](Office::LanguageSettings** out) { return get_LanguageSettings(out); });
        // The number 3 is also used by OfficeHost::closeDocument, which fetches the document
        // through Invoke. Change both together.
        this->template property<Doc*>(active, 3, [this](Doc** out) { return activeDocument(out); });
    }
    HRESULT get_Name(BSTR* Name) override {
        if (Name == nullptr) return E_POINTER;
        *Name = SysAllocString(factsOf(state_->role).program);
        return S_OK;
    }
    // Creates a new settings object per call, with the language copied from the state at that
    // moment.
    HRESULT get_LanguageSettings(Office::LanguageSettings** settings) override {
        if (settings == nullptr) return E_POINTER;
        *settings = new LanguageSettingsObject(state_->language);
        return S_OK;
    }
    EventSource& events() { return events_; }

protected:
    // The result is set to null before the check, so a caller that ignores the failure code finds
    // null instead of an old pointer. With no document the answer is kNoDocument.
    HRESULT activeDocument(Doc** document) {
        if (document == nullptr) return E_POINTER;
        *document = nullptr;
        if (!state_->hasDocument) return kNoDocument;
        *document = new DocumentObject<Doc>("Document", docIid_, *state_);
        return S_OK;
    }
    // The event source is a member and not a base class, so it has to be offered here for add-ins
    // to find their connection point. Other interface ids get null.
    void* otherInterface(REFIID riid) override {
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(&events_)
                                                     : nullptr;
    }

private:
    IID docIid_;
    // Shared with the host, so an add-in that still holds the application after the host is gone
    // reads valid memory.
    std::shared_ptr<OfficeState> state_;
    EventSource events_;
};

// This class and the next two only supply the interface ids, the event interface and the property
// name of their program. Their typed getter and the late-bound property both end in
// activeDocument.
class WordApplication : public ApplicationBase<Word::_Application, Word::_Document> {
public:
    explicit WordApplication(std::shared_ptr<OfficeState> state)
        : ApplicationBase("WordApplication", Word::IID__Application, Word::IID__Document,
                          Word::DIID_ApplicationEvents4, L"ActiveDocument", std::move(state)) {}
    HRESULT get_ActiveDocument(Word::_Document** document) override { return activeDocument(document); }
};

class ExcelApplication : public ApplicationBase<Excel::_Application, Excel::_Workbook> {
public:
    explicit ExcelApplication(std::shared_ptr<OfficeState> state)
        : ApplicationBase("ExcelApplication", Excel::IID__Application, Excel::IID__Workbook,
                          Excel::DIID_AppEvents, L"ActiveWorkbook", std::move(state)) {}
    HRESULT get_ActiveWorkbook(Excel::_Workbook** workbook) override { return activeDocument(workbook); }
};

class PowerPointApplication : public ApplicationBase<PowerPoint::_Application, PowerPoint::_Presentation> {
public:
    explicit PowerPointApplication(std::shared_ptr<OfficeState> state)
        : ApplicationBase("PowerPointApplication", PowerPoint::IID__Application,
                          PowerPoint::IID__Presentation, PowerPoint::DIID_EApplication, L"ActivePresentation",
                          std::move(state)) {}
    HRESULT get_ActivePresentation(PowerPoint::_Presentation** presentation) override {
        return activeDocument(presentation);
    }
};

// A program that is none of the three: automation answers its name and nothing else.
class PlainApplication : public HostObject<IDispatch> {
public:
    // Has neither an interface id of its own in the list nor an event source, which is why
    // OfficeHost keeps events_ null in this role.
    PlainApplication() : HostObject("PlainApplication", {}) {
        property<BSTR>(L"Name", 1, [](BSTR* out) {
            *out = SysAllocString(L"Notes");
            return S_OK;
        });
    }
};

// Maps a ribbon tab id to the caption shown. Both mail tabs share one caption, and an id not known
// here is shown as it stands.
std::wstring tabText(LANGID language, const std::wstring& tab) {
    if (tab == L"TabHome") return hostText(language, L"Home", L"开始");
    if (tab == L"TabNewMailMessage" || tab == L"TabReadMessage")
        return hostText(language, L"Message", L"邮件");
    return tab;
}

}  // namespace

// The comparison is case-sensitive, and *role is left untouched when the name is unknown.
bool officeRoleOf(const std::string& name, OfficeRole* role) {
    if (name == "word")
        *role = OfficeRole::Word;
    else if (name == "excel")
        *role = OfficeRole::Excel;
    else if (name == "powerpoint")
        *role = OfficeRole::PowerPoint;
    else if (name == "other")
        *role = OfficeRole::Other;
    else
        return false;
    return true;
}

LanguageSettingsObject::LanguageSettingsObject(LANGID language)
    : HostObject("LanguageSettings", {Office::IID_LanguageSettings}), language_(language) {
    // LanguageID is a property with an argument, so it is registered by hand: the handler checks
    // the call itself and then uses the typed getter, which also checks the range of the id.
    member(L"LanguageID", 1, [this](WORD flags, DISPPARAMS* params, VARIANT* result) -> HRESULT {
        if ((flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        zplat::Variant id;
        // Script callers may pass the id in another type; the string "2", for example, becomes the
        // number 2.
        if (FAILED(VariantChangeType(id.get(), &params->rgvarg[0], 0, VT_I4))) return DISP_E_TYPEMISMATCH;
        int language = 0;
        const HRESULT hr = get_LanguageID(static_cast<Office::MsoAppLanguageID>(id->lVal), &language);
        // The result is written on success only, and a caller may pass null when it does not want
        // the value.
        if (SUCCEEDED(hr) && result != nullptr) {
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = language;
        }
        return hr;
    });
}

// Each id from Install to UIPrevious gets the same language, since the host has just one. Ids
// outside that range are refused.
HRESULT LanguageSettingsObject::get_LanguageID(Office::MsoAppLanguageID Id, int* languageId) {
    if (languageId == nullptr) return E_POINTER;
    if (Id < Office::msoLanguageIDInstall || Id > Office::msoLanguageIDUIPrevious) return E_INVALIDARG;
    *languageId = language_;
    return S_OK;
}

// Creates the application object for the role. The host keeps one reference to it, given back in
// dropApplication.
OfficeHost::OfficeHost(OfficeRole role, LANGID language)
    : state_(std::make_shared<OfficeState>()), addIns_(factsOf(role).program) {
    state_->role = role;
    state_->language = language;
    switch (role) {
        case OfficeRole::Word: {
            auto* app = new WordApplication(state_);
            // Points into the object just created and holds no reference of its own.
            events_ = &app->events();
            application_ = app;
            break;
        }
        case OfficeRole::Excel: {
            auto* app = new ExcelApplication(state_);
            events_ = &app->events();
            application_ = app;
            break;
        }
        case OfficeRole::PowerPoint: {
            auto* app = new PowerPointApplication(state_);
            events_ = &app->events();
            application_ = app;
            break;
        }
        case OfficeRole::Other:
            application_ = new PlainApplication;
            break;
    }
}

// The order matters: add-ins disconnect while the application still exists, then the window goes,
// and the host's reference is released last.
OfficeHost::~OfficeHost() {
    stop();
    if (frame_ != nullptr) {
        // The window may already have been closed by then, while the frame object still has to be
        // deleted.
        if (IsWindow(frame_->GetHWND())) DestroyWindow(frame_->GetHWND());
        delete frame_;
    }
    dropApplication();
}

std::wstring OfficeHost::programName() const { return factsOf(state_->role).program; }

// Clears events_ together with application_, because the source is destroyed with the application
// once its last reference goes. A second call does nothing, and start answers an error afterwards.
void OfficeHost::dropApplication() {
    if (application_ != nullptr) application_->Release();
    application_ = nullptr;
    events_ = nullptr;
}

// The state changes only after the path has proved to be an existing file, so a failed open leaves
// the earlier document in place. A document that was open is replaced without a close event.
Answer OfficeHost::open(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Answer::error("no such file");
    }
    // Either slash separates: "C:\Docs\a.docx" is cut at the second backslash into "C:\Docs" and
    // "a.docx". A path without any slash is all name and leaves the folder empty.
    const size_t cut = path.find_last_of(L"\\/");
    state_->hasDocument = true;
    state_->folder = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
    state_->name = cut == std::wstring::npos ? path : path.substr(cut + 1);
    state_->saved = true;
    redraw();
    return Answer::ok().set("path", state_->folder).set("name", state_->name);
}

// The empty folder is what marks the document as never saved, for FullName and for the window. The
// name is the role's fixed one, so a second new document is called the same.
Answer OfficeHost::newDocument() {
    state_->hasDocument = true;
    state_->folder.clear();
    state_->name = factsOf(state_->role).untitled;
    state_->saved = false;
    redraw();
    return Answer::ok().set("name", state_->name);
}

Answer OfficeHost::start(const std::wstring& program) {
    if (application_ == nullptr) return Answer::error("no application");
    std::wstring key = program;
    // The name of this role's own program is not used as the key here; a program given by the
    // caller takes precedence in any role.
    if (key.empty() && state_->role == OfficeRole::Other) key = L"Word";
    Answer answer = addIns_.start(application_, factsOf(state_->role).ribbonId, application_, key);
    // Has to follow the start, since the buttons drawn come from the add-ins just loaded.
    redraw();
    // Counted after the start, so it shows how many event sinks are advised once the add-ins have
    // connected.
    return answer.set("sinks", events_ != nullptr ? static_cast<long long>(events_->advised()) : 0LL);
}

// Has the add-ins evaluated again before drawing, whereas the ribbon command merely describes what
// is already there.
Answer OfficeHost::refresh() {
    addIns_.evaluate(application_);
    redraw();
    return addIns_.describe(Answer::ok());
}

Answer OfficeHost::click(const std::wstring& buttonId) {
    bool found = false;
    const HRESULT hr = addIns_.click(buttonId, application_, &found);
    if (!found) return Answer::error("no such button");
    // S_FALSE alone is reported as not clicked. A failing result still counts as clicked, and hr
    // carries the failure.
    return Answer::ok().set("hr", hrText(hr)).set("clicked", hr != S_FALSE);
}

// Asks the event sinks first and forgets the document only if none of them cancelled. The saved
// flag plays no part in the decision.
Answer OfficeHost::closeDocument() {
    if (!state_->hasDocument) return Answer::error("no document");
    VARIANT_BOOL cancel = VARIANT_FALSE;
    if (events_ != nullptr) {
        // The document itself, as the event passes it (the active one, property 3).
        zplat::Variant got;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        application_->Invoke(3, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, got.out(), nullptr, nullptr);
        VARIANT doc;
        VariantInit(&doc);
        doc.vt = VT_DISPATCH;
        // Borrowed from got, which keeps its reference until the event has been fired. The local
        // doc is therefore not cleared.
        doc.pdispVal = got->vt == VT_DISPATCH ? got->pdispVal : nullptr;
        VARIANT cancelArg;
        VariantInit(&cancelArg);
        // Passed by reference so that a sink can write its answer into cancel; the variable must
        // outlive the fire call below.
        cancelArg.vt = VT_BYREF | VT_BOOL;
        cancelArg.pboolVal = &cancel;
        switch (state_->role) {
            case OfficeRole::Word:
                events_->point().fire(Word::DISPID_DocumentBeforeClose, {doc, cancelArg});
                break;
            case OfficeRole::Excel:
                events_->point().fire(Excel::DISPID_WorkbookBeforeClose, {doc, cancelArg});
                break;
            case OfficeRole::PowerPoint:
                // This event carries no cancel argument, so cancel stays false and a presentation
                // closes whatever the sinks do.
                events_->point().fire(PowerPoint::DISPID_PresentationClose, {doc});
                break;
            case OfficeRole::Other:
                break;
        }
    }
    if (cancel == VARIANT_FALSE) {
        state_->hasDocument = false;
        state_->folder.clear();
        state_->name.clear();
    }
    redraw();
    return Answer::ok().set("cancelled", cancel != VARIANT_FALSE);
}

// The sinks are counted after the add-ins have stopped, so a number above zero means somebody is
// still advised.
Answer OfficeHost::stop() {
    Answer answer = addIns_.stop();
    return answer.set("sinks", events_ != nullptr ? static_cast<long long>(events_->advised()) : 0LL);
}

// Creates the window once; later calls return true without touching it.
bool OfficeHost::showWindow() {
    if (frame_ != nullptr) return true;
    const RoleFacts facts = factsOf(state_->role);
    // redraw looks up title, tab, ribbon and document by these names, so the two have to be
    // changed together. The role's colour is put in as the title's background.
    const std::wstring skin =
        std::wstring(
            L"<Window size=\"560,260\"><Font id=\"0\" name=\"WenQuanYi Micro Hei\" size=\"13\" "
            L"default=\"true\"/>"
            L"<Font id=\"1\" name=\"WenQuanYi Micro Hei\" size=\"11\"/>"
            L"<VerticalLayout bkcolor=\"#FFFFFFFF\">"
            L"<Label name=\"title\" height=\"30\" textpadding=\"8,0,8,0\" textcolor=\"#FFFFFFFF\" "
            L"bkcolor=\"") +
        facts.colour +
        L"\"/><HorizontalLayout height=\"26\" bkcolor=\"#FFF3F3F3\" inset=\"8,0,8,0\"><Label name=\"tab\" "
        L"textcolor=\"#FF333333\"/></HorizontalLayout>"
        L"<HorizontalLayout name=\"ribbon\" height=\"104\" bkcolor=\"#FFF9F9F9\" inset=\"8,4,8,4\" "
        L"childpadding=\"8\" "
        L"bordercolor=\"#FFDDDDDD\" bordersize=\"1\"/>"
        L"<Label name=\"document\" textpadding=\"12,8,12,8\" valign=\"top\" textcolor=\"#FF444444\"/>"
        L"</VerticalLayout></Window>";
    frame_ = new HostFrame(L"ZivraPlugHostOffice", skin);
    frame_->onNotify = [this](HostFrame& frame, DuiLib::TNotifyUI& msg) {
        const std::wstring sender = msg.pSender != nullptr ? msg.pSender->GetName().str() : std::wstring();
        // Buttons are recognised by their control name: "rb_" followed by the button id, so
        // "rb_go" runs the button "go".
        if (msg.sType == DUI_MSGTYPE_CLICK && sender.rfind(L"rb_", 0) == 0) {
            // The action runs after the click's handling: it may open windows of its own.
            PostMessageW(frame.GetHWND(), kClickMessage, 0,
                         reinterpret_cast<LPARAM>(new std::wstring(sender.substr(3))));
        }
    };
    frame_->onMessage = [this](HostFrame&, UINT message, WPARAM, LPARAM lParam) {
        if (message != kClickMessage) return false;
        // Takes ownership of the string posted by onNotify, so it is freed on leaving the handler.
        // The Answer of the click is dropped here, as no command is waiting for it.
        std::unique_ptr<std::wstring> id(reinterpret_cast<std::wstring*>(lParam));
        click(*id);
        return true;
    };
    // On failure the frame is deleted and the pointer reset, so a later call can try again and
    // redraw keeps treating the window as absent.
    if (frame_->Create(nullptr, facts.program, WS_POPUP | WS_VISIBLE, 0, 60, 60, 560, 260) == nullptr) {
        delete frame_;
        frame_ = nullptr;
        return false;
    }
    frame_->ShowWindow(true);
    // Earlier redraws returned at once for want of a window, so the present state has to be drawn
    // now.
    redraw();
    return true;
}

// Rebuilds the texts and the whole ribbon from the state and the add-ins' current buttons; without
// a window it does nothing.
void OfficeHost::redraw() {
    if (frame_ == nullptr) return;
    const LANGID language = state_->language;
    const RoleFacts facts = factsOf(state_->role);
    std::wstring title = facts.program;
    if (state_->hasDocument) title += L" - " + state_->name;
    frame_->find(L"title")->SetText(title.c_str());
    std::wstring document;
    if (!state_->hasDocument) {
        document = hostText(language, L"No document is open.", L"没有打开的文档。");
    } else if (state_->folder.empty()) {
        document = hostText(language, L"Not saved yet: ", L"尚未保存：") + state_->name;
    } else {
        document = state_->folder + L"\\" + state_->name;
    }
    frame_->find(L"document")->SetText(document.c_str());
    auto* ribbon = frame_->findAs<DuiLib::CContainerUI>(L"ribbon");
    // The ribbon is built anew each time, so without this the old buttons would remain beside the
    // new ones.
    ribbon->RemoveAll();
    const auto buttons = addIns_.buttons();
    std::wstring tab;
    std::wstring group;
    std::wstring xml;
    for (const auto& entry : buttons) {
        const RibbonButton& b = *entry.second;
        // One tab caption is shown: that of the first button that names a tab.
        if (tab.empty()) tab = b.tab;
        // A change of group closes the open box and starts the next. Buttons in groups A, A, B
        // give one box with two buttons and one with a single button; a group that comes back
        // later gets a second box, so the order of the buttons matters.
        if (b.group != group) {
            if (!xml.empty()) xml += L"</HorizontalLayout></VerticalLayout>";
            group = b.group;
            xml += L"<VerticalLayout name=\"group_" + skinAttribute(b.group) +
                   L"\" width=\"120\"><Label height=\"18\" "
                   L"font=\"1\" align=\"center\" textcolor=\"#FF666666\" text=\"" +
                   skinAttribute(b.groupLabel) + L"\"/><HorizontalLayout childpadding=\"4\">";
        }
        xml += ribbonButtonSkin(b.id, b.label, b.enabled);
    }
    // Closes the last group, which no following button has closed.
    if (!xml.empty()) xml += L"</HorizontalLayout></VerticalLayout>";
    frame_->find(L"tab")->SetText(tabText(language, tab.empty() ? std::wstring(L"TabHome") : tab).c_str());
    if (!xml.empty()) {
        DuiLib::CDialogBuilder builder;
        // The outer layout gives the builder a single root element however many groups there are.
        builder.Create((L"<HorizontalLayout>" + xml + L"</HorizontalLayout>").c_str(), nullptr, frame_,
                       &frame_->manager(), ribbon);
    }
    // Pictures are set on the finished controls, so this has to come after the builder has created
    // them.
    for (const auto& entry : buttons) {
        if (auto* view = frame_->findAs<PictureView>((L"img_" + entry.second->id).c_str())) {
            view->setPicture(entry.second->image);
        }
    }
    frame_->manager().NeedUpdate();
}

Answer OfficeHost::handle(const Command& c) {
    if (c.verb == "open") return open(c.wide(0));
    if (c.verb == "new") return newDocument();
    // No redraw is needed, since the window does not show the saved flag.
    if (c.verb == "edit") {
        state_->saved = false;
        return Answer::ok();
    }
    if (c.verb == "refuse-advise") {
        if (events_ == nullptr) return Answer::error("no event source");
        // The code may be given in hexadecimal: "0x80040201" is read as a positive 64-bit number
        // and the cast turns it into the HRESULT with those bits. Without an argument the advise
        // limit error is used.
        events_->refuseAdvise(
            static_cast<HRESULT>(c.number(0, static_cast<long long>(CONNECT_E_ADVISELIMIT))));
        return Answer::ok();
    }
    if (c.verb == "start") return start(c.wide(0));
    if (c.verb == "ribbon") return addIns_.describe(Answer::ok());
    if (c.verb == "refresh") return refresh();
    if (c.verb == "click") return click(c.wide(0));
    if (c.verb == "close-document") return closeDocument();
    if (c.verb == "stop") return stop();
    if (c.verb == "sinks")
        return Answer::ok().set("sinks",
                                events_ != nullptr ? static_cast<long long>(events_->advised()) : 0LL);
    return Answer::error("unknown command");
}

}  // namespace plughosts
