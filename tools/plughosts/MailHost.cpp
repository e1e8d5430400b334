/*
 * Plays the mail program towards plug-ins: it opens compose and read windows, fires the mail
 * events, shows form regions and writes mails to disk. MailHost keeps one MailInspector for each
 * open mail, and the COM objects given to plug-ins share that mail's MailRecord, so an edit
 * through one of them shows in the others. Text commands enter at handle, and the objects' Save,
 * Send and Close lead back into the same host methods. A mail goes through open, then describe,
 * click or send, then close, whose last step, closed, gives up the windows and the host's
 * references. Objects a plug-in still holds outlive the window, but their calls into the host then
 * find no inspector.
 */
#include "tools/plughosts/MailHost.h"

#include <tinyxml.h>

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <sstream>

#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/messages/Window.h"
#include "platform/text/Text.h"
#include "tools/plughosts/OfficeHost.h"
#include "tools/plughosts/Registration.h"

namespace plughosts {

namespace {

// Carries a ribbon click to the frame's own message handler: WPARAM is the inspector number,
// LPARAM a heap-allocated std::wstring with the button id, which the receiver must delete.
constexpr UINT kClickMessage = WM_APP + 0x23;
const wchar_t kRegionClass[] = L"ZivraPlugHostFormRegion";
const wchar_t kFrameClass[] = L"ZivraPlugHostFormFrame";
const wchar_t kComposeRibbon[] = L"Microsoft.Outlook.Mail.Compose";

// The text goes out as a new BSTR that belongs to the caller. SysAllocString stops at the first
// null character, so text behind an embedded null is not passed on.
HRESULT textOut(const std::wstring& value, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocString(value.c_str());
    return S_OK;
}

HRESULT flagOut(bool value, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT countOut(size_t count, LONG* out) {
    if (out == nullptr) return E_POINTER;
    *out = static_cast<LONG>(count);
    return S_OK;
}

// The place (from 0) an index of a collection's Item names, counted from 1 as the object models
// count: DISP_E_TYPEMISMATCH when it is no number, DISP_E_BADINDEX outside the collection.
HRESULT placeOf(const VARIANT& index, size_t count, size_t* at) {
    zplat::Variant number;
    // A BSTR is turned away before the conversion, since VariantChangeType would make the number 2
    // of the text "2". That way UserPropertiesObject::Item can take the text as a property name
    // instead.
    if (index.vt == VT_BSTR || FAILED(VariantChangeType(number.get(), &index, 0, VT_I4)))
        return DISP_E_TYPEMISMATCH;
    // With three items, index 1 gives place 0 and index 3 gives place 2, while 0 and 4 are both
    // DISP_E_BADINDEX. An empty collection refuses every number.
    if (number->lVal < 1 || static_cast<size_t>(number->lVal) > count) return DISP_E_BADINDEX;
    *at = static_cast<size_t>(number->lVal - 1);
    return S_OK;
}

// The text of a VARIANT (a BSTR, or anything that converts to one).
bool variantText(const VARIANT& value, std::wstring& text) {
    zplat::Variant converted;
    // Automation callers may pass a variable by reference, which arrives as a VARIANT pointing to
    // another one. The chain is followed to the real value before it is converted.
    const VARIANT* v = &value;
    while (v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
    // On failure text keeps what it held, so a caller that ignores the answer must start with an
    // empty string.
    if (FAILED(VariantChangeType(converted.get(), v, 0, VT_BSTR))) return false;
    text = zplat::bstrText(converted->bstrVal);
    return true;
}

// RegisterClassExW fails when the name is already taken; the result isn't looked at, so a second
// host in the same process goes on with the class that is there.
void registerPlainClass(const wchar_t* name) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

std::wstring plainText(const std::wstring& html) {
    // What a reader sees: the text outside tags, without the head's style rules; a line break,
    // paragraph or division ends a line.
    std::wstring text;
    // at is the read position in html until the loop ends and is then reused for the entity
    // searches. "a<br><br>b" comes out as "a", one line break, "b": the second br finds a line
    // break already at the end of text and adds none.
    size_t at = 0;
    while (at < html.size()) {
        if (html[at] != L'<') {
            text += html[at++];
            continue;
        }
        const size_t end = html.find(L'>', at);
        // A "<" with no ">" after it ends the text there; what follows is dropped.
        if (end == std::wstring::npos) break;
        std::wstring tag = html.substr(at + 1, end - at - 1);
        for (wchar_t& c : tag) c = static_cast<wchar_t>(std::towlower(c));
        const std::wstring name = tag.substr(0, tag.find_first_of(L" \t\r\n/>"));
        at = end + 1;
        if (name == L"style" || name == L"head" || name == L"script") {
            // The search runs on a lower-case copy of the rest, so </STYLE> is found too. Lowering
            // goes character by character, which keeps positions equal, and close counts from at,
            // hence html.find starts at at + close. For head, everything up to </head is skipped
            // in one go, style blocks inside it included.
            const size_t close = [&] {
                std::wstring lower = html.substr(at);
                for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
                return lower.find(L"</" + name);
            }();
            // A style, head or script block that is never closed swallows the rest of the mail.
            if (close == std::wstring::npos) break;
            at = html.find(L'>', at + close);
            at = at == std::wstring::npos ? html.size() : at + 1;
        } else if ((name == L"br" || name == L"/p" || name == L"/div") && !text.empty() &&
                   text.back() != L'\n') {
            text += L'\n';
        }
    }
    while ((at = text.find(L"&nbsp;")) != std::wstring::npos) text.replace(at, 6, L" ");
    while ((at = text.find(L"&amp;")) != std::wstring::npos) text.replace(at, 5, L"&");
    return text;
}

// ---- the mail item and what hangs off it ----

class UserPropertyObject : public HostObject<Outlook::UserProperty> {
public:
    // The object keeps the property's name and no pointer to its entry, because entries move or go
    // when others are added or removed. Each access looks the name up again, so an object whose
    // property was removed answers E_FAIL, and works again once a property of that name is added.
    UserPropertyObject(std::shared_ptr<MailRecord> record, std::wstring name)
        : HostObject("UserProperty", {Outlook::IID_UserProperty}),
          record_(std::move(record)),
          name_(std::move(name)) {
        property<BSTR>(L"Name", 1, [this](BSTR* out) { return get_Name(out); });
        // Registered with member and not with property, since property answers reads only. params
        // can be used without a null check: Invoke puts an empty DISPPARAMS in place of a null
        // one, and its cArgs of 0 ends in DISP_E_BADPARAMCOUNT.
        member(L"Value", 2, [this](WORD flags, DISPPARAMS* params, VARIANT* result) -> HRESULT {
            if ((flags & DISPATCH_PROPERTYPUT) != 0) {
                return params->cArgs == 1 ? put_Value(params->rgvarg[0]) : DISP_E_BADPARAMCOUNT;
            }
            return get_Value(result);
        });
    }
    HRESULT get_Name(BSTR* Name) override { return textOut(name_, Name); }
    HRESULT get_Type(Outlook::OlUserPropertyType* Type) override {
        if (Type == nullptr) return E_POINTER;
        const MailRecord::Property* p = find();
        if (p == nullptr) return E_FAIL;
        *Type = p->type;
        return S_OK;
    }
    HRESULT get_Value(VARIANT* Value) override {
        if (Value == nullptr) return E_POINTER;
        const MailRecord::Property* p = find();
        if (p == nullptr) return E_FAIL;  // removed meanwhile
        VariantInit(Value);
        Value->vt = VT_BSTR;
        Value->bstrVal = SysAllocString(p->value.c_str());
        return S_OK;
    }
    HRESULT put_Value(VARIANT Value) override {
        MailRecord::Property* p = find();
        if (p == nullptr) return E_FAIL;
        std::wstring text;
        // Converts before anything is written, so a value with no text form leaves both the
        // property and the saved flag as they were.
        if (!variantText(Value, text)) return DISP_E_TYPEMISMATCH;
        p->value = text;
        // The flag belongs to the mail's shared record, so the mail item's Saved turns false as
        // well.
        record_->saved = false;
        return S_OK;
    }

private:
    // The pointer is good only until record_->properties next grows or shrinks; use it at once and
    // don't store it.
    MailRecord::Property* find() {
        for (MailRecord::Property& p : record_->properties) {
            if (wcscasecmp(p.name.c_str(), name_.c_str()) == 0) return &p;
        }
        return nullptr;
    }
    std::shared_ptr<MailRecord> record_;
    std::wstring name_;
};

// A view on the mail's record without a list of its own. MailItemObject makes a new one at each
// get_UserProperties call, and the shared pointer keeps the record readable after the mail's
// window has closed.
class UserPropertiesObject : public HostObject<Outlook::UserProperties> {
public:
    explicit UserPropertiesObject(std::shared_ptr<MailRecord> record)
        : HostObject("UserProperties", {Outlook::IID_UserProperties}), record_(std::move(record)) {
        property<LONG>(L"Count", 1, [this](LONG* out) { return get_Count(out); });
    }
    HRESULT get_Count(LONG* Count) override { return countOut(record_->properties.size(), Count); }
    // Takes a place or a name. A number outside the collection fails right away, while
    // DISP_E_TYPEMISMATCH from placeOf means "not a number" and leads on to the search by name.
    // With two properties, 2 gives the second, 3 gives DISP_E_BADINDEX, and a BSTR goes to Find.
    HRESULT Item(VARIANT Index, Outlook::UserProperty** property) override {
        if (property == nullptr) return E_POINTER;
        *property = nullptr;
        size_t at = 0;
        const HRESULT placed = placeOf(Index, record_->properties.size(), &at);
        if (placed == DISP_E_BADINDEX) return placed;
        if (SUCCEEDED(placed)) {
            *property = new UserPropertyObject(record_, record_->properties[at].name);
            return S_OK;
        }
        std::wstring name;
        if (!variantText(Index, name)) return DISP_E_TYPEMISMATCH;
        zplat::Variant none;
        // The empty VARIANT fills Find's second parameter, which Find ignores. Its result needs no
        // check, as property is known to be non-null here and an unknown name shows as a null
        // pointer.
        Find(zplat::Bstr(name).get(), *none.get(), property);
        return *property != nullptr ? S_OK : DISP_E_BADINDEX;
    }
    // Adding a name that exists, letter case aside, is no error: the caller gets an object for the
    // old entry, which keeps its type and value, and the Type passed in is ignored. The mail
    // counts as changed in either case.
    HRESULT Add(BSTR Name, Outlook::OlUserPropertyType Type, VARIANT, VARIANT,
                Outlook::UserProperty** property) override {
        if (property == nullptr) return E_POINTER;
        const std::wstring name = zplat::bstrText(Name);
        if (name.empty()) return E_INVALIDARG;
        bool exists = false;
        for (const MailRecord::Property& p : record_->properties) {
            exists = exists || wcscasecmp(p.name.c_str(), name.c_str()) == 0;
        }
        if (!exists) record_->properties.push_back(MailRecord::Property{name, Type, std::wstring()});
        record_->saved = false;
        *property = new UserPropertyObject(record_, name);
        return S_OK;
    }
    // An unknown name is S_OK with a null pointer, so callers must test the pointer and not the
    // result. Item relies on this to give DISP_E_BADINDEX.
    HRESULT Find(BSTR Name, VARIANT, Outlook::UserProperty** property) override {
        if (property == nullptr) return E_POINTER;
        *property = nullptr;
        const std::wstring name = zplat::bstrText(Name);
        for (const MailRecord::Property& p : record_->properties) {
            if (wcscasecmp(p.name.c_str(), name.c_str()) == 0) {
                *property = new UserPropertyObject(record_, p.name);
                break;
            }
        }
        return S_OK;
    }
    // Counts from 1 like Item: Index 1 erases place 0. Objects already handed out for the erased
    // property stay alive and answer E_FAIL from then on.
    HRESULT Remove(LONG Index) override {
        if (Index < 1 || Index > static_cast<LONG>(record_->properties.size())) return DISP_E_BADINDEX;
        record_->properties.erase(record_->properties.begin() + (Index - 1));
        record_->saved = false;
        return S_OK;
    }

private:
    std::shared_ptr<MailRecord> record_;
};

// Holds its own copy of the path, so it stays valid whatever later happens to the record's
// attachment list.
class AttachmentObject : public HostObject<Outlook::Attachment> {
public:
    explicit AttachmentObject(std::wstring path)
        : HostObject("Attachment", {Outlook::IID_Attachment}), path_(std::move(path)) {
        property<BSTR>(L"FileName", 1, [this](BSTR* out) { return get_FileName(out); });
        property<BSTR>(L"PathName", 2, [this](BSTR* out) { return get_PathName(out); });
    }
    HRESULT get_FileName(BSTR* FileName) override {
        // Both kinds of slash count as separators: "C:\docs\a.txt" gives "a.txt", and a path with
        // neither is returned whole.
        const size_t cut = path_.find_last_of(L"\\/");
        return textOut(cut == std::wstring::npos ? path_ : path_.substr(cut + 1), FileName);
    }
    HRESULT get_PathName(BSTR* PathName) override { return textOut(path_, PathName); }

private:
    std::wstring path_;
};

class AttachmentsObject : public HostObject<Outlook::Attachments> {
public:
    explicit AttachmentsObject(std::shared_ptr<MailRecord> record)
        : HostObject("Attachments", {Outlook::IID_Attachments}), record_(std::move(record)) {
        property<LONG>(L"Count", 1, [this](LONG* out) { return get_Count(out); });
    }
    HRESULT get_Count(LONG* Count) override { return countOut(record_->attachments.size(), Count); }
    // Takes numbers only. A file name passed as Index comes back as DISP_E_TYPEMISMATCH, unlike
    // with the user properties.
    HRESULT Item(VARIANT Index, Outlook::Attachment** attachment) override {
        if (attachment == nullptr) return E_POINTER;
        *attachment = nullptr;
        size_t at = 0;
        const HRESULT placed = placeOf(Index, record_->attachments.size(), &at);
        if (FAILED(placed)) return placed;
        *attachment = new AttachmentObject(record_->attachments[at]);
        return S_OK;
    }
    HRESULT Add(VARIANT Source, VARIANT, VARIANT, VARIANT, Outlook::Attachment** attachment) override {
        std::wstring path;
        if (!variantText(Source, path) || path.empty()) return E_INVALIDARG;
        // The path must exist at this moment, but nothing is read or copied: the record keeps the
        // path, and writeMail later writes that path into the mail file.
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        record_->attachments.push_back(path);
        record_->saved = false;
        // The caller may pass null when it doesn't want the new object; the attachment is recorded
        // all the same.
        if (attachment != nullptr) *attachment = new AttachmentObject(path);
        return S_OK;
    }

private:
    std::shared_ptr<MailRecord> record_;
};

}  // namespace

// The objects of one open mail window.
class MailInspector {
public:
    int number = 0;
    bool compose = true;
    std::shared_ptr<MailRecord> record;
    Outlook::_MailItem* item = nullptr;        // the host's reference
    Outlook::_Inspector* inspector = nullptr;  // the host's reference
    // Points into the item object, as do the two others into the inspector and the region. They
    // own nothing, so they must be cleared when the host's reference to that object is released.
    EventSource* itemEvents = nullptr;
    EventSource* inspectorEvents = nullptr;
    // A reference of the host's too, null while no form region has been made for this mail.
    Outlook::_FormRegion* region = nullptr;
    EventSource* regionEvents = nullptr;
    HWND regionWindow = nullptr;
    // Name and window of each frame in the region, in the order of the layout. FormRegionObject
    // gets a copy, so later changes here don't reach it.
    std::vector<std::pair<std::wstring, HWND>> containers;
    std::wstring regionName;
    std::wstring regionTitle;
    std::wstring regionType;
    std::string regionShown = "none";  // BeforeFormRegionShow's answer, or why no region shows
    HostFrame* frame = nullptr;
    // Set once a close can no longer be cancelled, before the closing events go out. From then on
    // openInspectors leaves the mail out, and click, send, save and close answer that there is no
    // such inspector.
    bool closing = false;
};

namespace {

// Reads and edits work on the shared record directly; Save, Send and Close go through the host by
// inspector number. Once the window is gone that number isn't found and the three fail, while the
// getters go on answering from the record.
class MailItemObject : public HostObject<Outlook::_MailItem> {
public:
    MailItemObject(MailHost* host, int inspector, std::shared_ptr<MailRecord> record)
        : HostObject("MailItem", {Outlook::IID__MailItem}),
          host_(host),
          inspector_(inspector),
          record_(std::move(record)),
          events_(this, {Outlook::DIID_ItemEvents_10}) {
        property<BSTR>(L"Subject", 1, [this](BSTR* out) { return get_Subject(out); });
        property<BSTR>(L"To", 2, [this](BSTR* out) { return get_To(out); });
        // Readable and writable by name, so it has its own member entry. A put goes through
        // put_HTMLBody and so through the read-only check in change.
        member(L"HTMLBody", 3, [this](WORD flags, DISPPARAMS* params, VARIANT* result) -> HRESULT {
            if ((flags & DISPATCH_PROPERTYPUT) != 0) {
                std::wstring text;
                if (params->cArgs != 1 || !variantText(params->rgvarg[0], text)) return DISP_E_TYPEMISMATCH;
                return put_HTMLBody(zplat::Bstr(text).get());
            }
            // get_HTMLBody allocates the text. With a result to fill, toVariant passes its
            // ownership to the caller; without one it must be freed here or it leaks. On failure
            // body is still null, which SysFreeString accepts.
            BSTR body = nullptr;
            const HRESULT hr = get_HTMLBody(&body);
            if (SUCCEEDED(hr) && result != nullptr) {
                VariantInit(result);
                toVariant(body, result);
            } else {
                SysFreeString(body);
            }
            return hr;
        });
        property<BSTR>(L"MessageClass", 4, [this](BSTR* out) { return get_MessageClass(out); });
        property<Outlook::UserProperties*>(
            L"UserProperties", 5, [this](Outlook::UserProperties** out) { return get_UserProperties(out); });
        property<Outlook::Attachments*>(L"Attachments", 6,
                                        [this](Outlook::Attachments** out) { return get_Attachments(out); });
        property<VARIANT_BOOL>(L"Saved", 7, [this](VARIANT_BOOL* out) { return get_Saved(out); });
        property<VARIANT_BOOL>(L"Sent", 8, [this](VARIANT_BOOL* out) { return get_Sent(out); });
    }
    HRESULT get_Subject(BSTR* Subject) override { return textOut(record_->subject, Subject); }
    HRESULT put_Subject(BSTR Subject) override { return change(record_->subject, Subject); }
    HRESULT get_To(BSTR* To) override { return textOut(record_->to, To); }
    HRESULT put_To(BSTR To) override { return change(record_->to, To); }
    HRESULT get_HTMLBody(BSTR* HTMLBody) override { return textOut(record_->htmlBody, HTMLBody); }
    HRESULT put_HTMLBody(BSTR HTMLBody) override { return change(record_->htmlBody, HTMLBody); }
    HRESULT get_MessageClass(BSTR* MessageClass) override {
        return textOut(record_->messageClass, MessageClass);
    }
    HRESULT get_UserProperties(Outlook::UserProperties** properties) override {
        if (properties == nullptr) return E_POINTER;
        *properties = new UserPropertiesObject(record_);
        return S_OK;
    }
    HRESULT get_Attachments(Outlook::Attachments** attachments) override {
        if (attachments == nullptr) return E_POINTER;
        *attachments = new AttachmentsObject(record_);
        return S_OK;
    }
    HRESULT get_Saved(VARIANT_BOOL* Saved) override { return flagOut(record_->saved, Saved); }
    HRESULT get_Sent(VARIANT_BOOL* Sent) override { return flagOut(record_->sent, Sent); }
    HRESULT Save() override {
        if (record_->sent) return E_FAIL;
        // Goes through the save command of handle, so the choice of draft id and the writing of
        // the file stay in one place.
        const AnswerLine done =
            parseAnswer(host_->handle(parseCommand("save " + std::to_string(inspector_))).line());
        return done.ok ? S_OK : E_FAIL;
    }
    HRESULT Send() override {
        // A successful send closes the mail, and the host gives up its reference to this object
        // inside the call. What follows therefore reads only the local answer.
        const AnswerLine done = parseAnswer(host_->send(inspector_).line());
        if (!done.ok) return E_FAIL;
        // S_OK only when the mail went out; a send cancelled by an ItemSend handler is E_ABORT.
        return done["sent"] == "1" ? S_OK : E_ABORT;
    }
    HRESULT Close(Outlook::OlInspectorClose SaveMode) override {
        const AnswerLine done = parseAnswer(host_->close(inspector_, SaveMode).line());
        if (!done.ok) return E_FAIL;
        return done["cancelled"] == "1" ? E_ABORT : S_OK;
    }
    EventSource& events() { return events_; }

protected:
    // Hands out the embedded event source without adding a reference, as QueryInterface adds it
    // afterwards. The source passes AddRef and Release on to this object, so a plug-in holding
    // just the container keeps the whole item alive. The cast matters: the void pointer must point
    // at the IConnectionPointContainer part.
    void* otherInterface(REFIID riid) override {
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(&events_)
                                                     : nullptr;
    }

private:
    // The one way in for edits of subject, recipient and body. Keeping the sent check and the
    // saved flag together here means a new setter gets both by calling it.
    HRESULT change(std::wstring& field, BSTR value) {
        if (record_->sent) return E_ACCESSDENIED;  // a sent or received mail is read only
        field = zplat::bstrText(value);
        record_->saved = false;
        return S_OK;
    }
    MailHost* host_;
    int inspector_;
    std::shared_ptr<MailRecord> record_;
    EventSource events_;
};

// Holds a reference to its mail item for its whole life, so CurrentItem works for a plug-in that
// kept the inspector after the window closed. The caption is fixed when the mail opens; a later
// change of subject doesn't alter it.
class InspectorObject : public HostObject<Outlook::_Inspector> {
public:
    InspectorObject(MailHost* host, int number, IDispatch* item, std::wstring caption)
        : HostObject("Inspector", {Outlook::IID__Inspector}),
          host_(host),
          number_(number),
          item_(item),
          caption_(std::move(caption)),
          events_(this, {Outlook::DIID_InspectorEvents_10}) {
        item_->AddRef();
        property<IDispatch*>(L"CurrentItem", 1, [this](IDispatch** out) { return get_CurrentItem(out); });
        property<BSTR>(L"Caption", 2, [this](BSTR* out) { return get_Caption(out); });
    }
    HRESULT get_CurrentItem(IDispatch** item) override {
        if (item == nullptr) return E_POINTER;
        *item = item_;
        item_->AddRef();
        return S_OK;
    }
    HRESULT get_Caption(BSTR* Caption) override { return textOut(caption_, Caption); }
    HRESULT Close(Outlook::OlInspectorClose SaveMode) override {
        const AnswerLine done = parseAnswer(host_->close(number_, SaveMode).line());
        return done.ok ? S_OK : E_FAIL;
    }
    int number() const { return number_; }
    EventSource& events() { return events_; }

protected:
    // Pairs with the AddRef in the constructor.
    ~InspectorObject() override { item_->Release(); }
    void* otherInterface(REFIID riid) override {
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(&events_)
                                                     : nullptr;
    }

private:
    MailHost* host_;
    int number_;
    IDispatch* item_;
    std::wstring caption_;
    EventSource events_;
};

// Keeps no list: Count and Item ask the host anew each time, so a mail that is closing has already
// left the collection when its closing events reach a plug-in.
class InspectorsObject : public HostObject<Outlook::_Inspectors> {
public:
    explicit InspectorsObject(MailHost* host)
        : HostObject("Inspectors", {Outlook::IID__Inspectors}),
          host_(host),
          events_(this, {Outlook::DIID_InspectorsEvents}) {
        property<LONG>(L"Count", 1, [this](LONG* out) { return get_Count(out); });
    }
    HRESULT get_Count(LONG* Count) override { return countOut(open().size(), Count); }
    HRESULT Item(VARIANT Index, Outlook::_Inspector** inspector) override {
        if (inspector == nullptr) return E_POINTER;
        *inspector = nullptr;
        // One snapshot serves both the range check and the access. Its pointers are borrowed from
        // the host, so the one handed out gets a reference first.
        const std::vector<Outlook::_Inspector*> all = open();
        size_t at = 0;
        const HRESULT placed = placeOf(Index, all.size(), &at);
        if (FAILED(placed)) return placed;
        *inspector = all[at];
        (*inspector)->AddRef();
        return S_OK;
    }
    EventSource& events() { return events_; }

protected:
    void* otherInterface(REFIID riid) override {
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(&events_)
                                                     : nullptr;
    }

private:
    std::vector<Outlook::_Inspector*> open() const { return host_->openInspectors(); }
    MailHost* host_;
    EventSource events_;
};

// Takes over one reference to the inspectors collection: the constructor adds none and the
// destructor releases it. Whoever creates this object must have added that reference, as
// MailHost's constructor does.
class OutlookApplication : public HostObject<Outlook::_Application> {
public:
    OutlookApplication(MailHost* host, InspectorsObject* inspectors)
        : HostObject("OutlookApplication", {Outlook::IID__Application}),
          host_(host),
          inspectors_(inspectors) {
        property<BSTR>(L"Name", 1, [this](BSTR* out) { return get_Name(out); });
        property<Office::LanguageSettings*>(L"LanguageSettings", 2, [this](Office::LanguageSettings** out) {
            return get_LanguageSettings(out);
        });
        property<Outlook::_Inspectors*>(L"Inspectors", 3,
                                        [this](Outlook::_Inspectors** out) { return get_Inspectors(out); });
    }
    HRESULT get_Name(BSTR* Name) override { return textOut(L"Outlook", Name); }
    HRESULT get_LanguageSettings(Office::LanguageSettings** settings) override {
        if (settings == nullptr) return E_POINTER;
        *settings = new LanguageSettingsObject(host_->language());
        return S_OK;
    }
    HRESULT get_Inspectors(Outlook::_Inspectors** inspectors) override {
        if (inspectors == nullptr) return E_POINTER;
        *inspectors = inspectors_;
        inspectors_->AddRef();
        return S_OK;
    }
    // With no mail open the answer is S_OK and a null pointer. Otherwise it is the last inspector
    // of the collection: the count serves as the index, because Item counts from 1.
    HRESULT ActiveInspector(Outlook::_Inspector** inspector) override {
        if (inspector == nullptr) return E_POINTER;
        *inspector = nullptr;
        LONG n = 0;
        inspectors_->get_Count(&n);
        if (n == 0) return S_OK;
        VARIANT last;
        VariantInit(&last);
        last.vt = VT_I4;
        last.lVal = n;
        return inspectors_->Item(last, inspector);
    }

protected:
    ~OutlookApplication() override { inspectors_->Release(); }

private:
    MailHost* host_;
    InspectorsObject* inspectors_;
};

// ---- form regions ----

class ControlObject : public HostObject<MSForms::IControl> {
public:
    ControlObject(std::wstring name, HWND window)
        : HostObject("FormControl", {MSForms::IID_IControl}), name_(std::move(name)), window_(window) {
        property<BSTR>(L"Name", 1, [this](BSTR* out) { return get_Name(out); });
    }
    HRESULT get_Name(BSTR* Name) override { return textOut(name_, Name); }
    // The window may be destroyed while a plug-in still holds the control, so it is checked at
    // each call; a dead window gives S_OK with a null handle.
    HRESULT _GethWnd(HWND* hWnd) override {
        if (hWnd == nullptr) return E_POINTER;
        *hWnd = IsWindow(window_) ? window_ : nullptr;
        return S_OK;
    }

private:
    std::wstring name_;
    HWND window_;
};

class ControlsObject : public HostObject<MSForms::Controls> {
public:
    explicit ControlsObject(std::vector<std::pair<std::wstring, HWND>> controls)
        : HostObject("FormControls", {MSForms::IID_Controls}), controls_(std::move(controls)) {
        property<LONG>(L"Count", 1, [this](LONG* out) { return get_Count(out); });
    }
    HRESULT get_Count(LONG* Count) override { return countOut(controls_.size(), Count); }
    // The name is compared without regard to letter case and the first match wins. An unknown name
    // is E_INVALIDARG, not S_OK with null as in the user properties' Find.
    HRESULT _GetItemByName(BSTR Name, MSForms::IControl** control) override {
        if (control == nullptr) return E_POINTER;
        *control = nullptr;
        const std::wstring name = zplat::bstrText(Name);
        for (const auto& c : controls_) {
            if (wcscasecmp(c.first.c_str(), name.c_str()) == 0) {
                *control = new ControlObject(c.first, c.second);
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }

private:
    std::vector<std::pair<std::wstring, HWND>> controls_;
};

// Passes the frames on by copy, from region to form to controls. Each object in the chain can thus
// outlive the one before it, and only the window handles in it can go stale.
class UserFormObject : public HostObject<MSForms::_UserForm> {
public:
    explicit UserFormObject(std::vector<std::pair<std::wstring, HWND>> controls)
        : HostObject("UserForm", {MSForms::IID__UserForm}), controls_(std::move(controls)) {
        property<MSForms::Controls*>(L"Controls", 1,
                                     [this](MSForms::Controls** out) { return get_Controls(out); });
    }
    HRESULT get_Controls(MSForms::Controls** controls) override {
        if (controls == nullptr) return E_POINTER;
        *controls = new ControlsObject(controls_);
        return S_OK;
    }

private:
    std::vector<std::pair<std::wstring, HWND>> controls_;
};

// What a plug-in gets to build its part of the window in. It holds references to inspector and
// item, so both stay usable as long as the plug-in keeps the region. The controls are a copy taken
// at construction, so the frame windows must be made first.
class FormRegionObject : public HostObject<Outlook::_FormRegion> {
public:
    FormRegionObject(Outlook::_Inspector* inspector, IDispatch* item, std::wstring name,
                     std::vector<std::pair<std::wstring, HWND>> controls)
        : HostObject("FormRegion", {Outlook::IID__FormRegion}),
          inspector_(inspector),
          item_(item),
          name_(std::move(name)),
          controls_(std::move(controls)),
          events_(this, {Outlook::DIID_FormRegionEvents}) {
        inspector_->AddRef();
        item_->AddRef();
        property<Outlook::_Inspector*>(L"Inspector", 1,
                                       [this](Outlook::_Inspector** out) { return get_Inspector(out); });
        property<IDispatch*>(L"Form", 2, [this](IDispatch** out) { return get_Form(out); });
        property<BSTR>(L"InternalName", 3, [this](BSTR* out) { return get_InternalName(out); });
        property<IDispatch*>(L"Item", 4, [this](IDispatch** out) { return get_Item(out); });
    }
    HRESULT get_Inspector(Outlook::_Inspector** inspector) override {
        if (inspector == nullptr) return E_POINTER;
        *inspector = inspector_;
        inspector_->AddRef();
        return S_OK;
    }
    HRESULT get_Form(IDispatch** form) override {
        if (form == nullptr) return E_POINTER;
        *form = new UserFormObject(controls_);
        return S_OK;
    }
    HRESULT get_InternalName(BSTR* name) override { return textOut(name_, name); }
    HRESULT get_Item(IDispatch** item) override {
        if (item == nullptr) return E_POINTER;
        *item = item_;
        item_->AddRef();
        return S_OK;
    }
    EventSource& events() { return events_; }

protected:
    ~FormRegionObject() override {
        inspector_->Release();
        item_->Release();
    }
    void* otherInterface(REFIID riid) override {
        return riid == IID_IConnectionPointContainer ? static_cast<IConnectionPointContainer*>(&events_)
                                                     : nullptr;
    }

private:
    Outlook::_Inspector* inspector_;
    IDispatch* item_;
    std::wstring name_;
    std::vector<std::pair<std::wstring, HWND>> controls_;
    EventSource events_;
};

// A child element's text, by its local name (letter case aside).
std::wstring childText(const TiXmlElement* parent, const char* name) {
    // Looks at direct children only and takes the first match. A prefix is cut off, so "x:title"
    // matches "title". A missing element and an empty one both give an empty string; callers can't
    // tell them apart.
    for (const TiXmlElement* e = parent->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        std::string local = e->Value();
        const size_t colon = local.find(':');
        if (colon != std::string::npos) local = local.substr(colon + 1);
        if (strcasecmp(local.c_str(), name) == 0)
            return zplat::utf8ToWide(e->GetText() != nullptr ? e->GetText() : "");
    }
    return std::wstring();
}

// The VARIANT only points at the caller's flag, and an event handler writes its answer through it.
// The flag must live until fire has returned.
VARIANT byRefBool(VARIANT_BOOL* flag) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | VT_BOOL;
    v.pboolVal = flag;
    return v;
}

// Adds no reference: the object is lent for the length of the event, and the VARIANT must not be
// cleared, as that would release a reference nobody took.
VARIANT dispatchArg(IDispatch* object) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

}  // namespace

// InspectorsObject belongs to the unnamed namespace above, so the pointer to it lives here and not
// among MailHost's own members.
struct MailHost::Impl {
    InspectorsObject* inspectors = nullptr;
};

std::wstring composeBody() {
    // In the window's body label plainText skips the whole head with its style rule, and the
    // &nbsp; shows as a space.
    return L"<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><meta http-equiv=Content-Type "
           L"content=\"text/html; charset=utf-8\"><style>p.MsoNormal{margin:0cm;}</style></head>"
           L"<body lang=EN-US link=\"#0563C1\" vlink=\"#954F72\" style='word-wrap:break-word'>"
           L"<div class=WordSection1><p class=MsoNormal><o:p>&nbsp;</o:p></p></div></body></html>";
}

MailHost::MailHost(LANGID language, std::wstring mailFolder)
    : language_(language), mailFolder_(std::move(mailFolder)), impl_(new Impl) {
    // folder puts a backslash between the mail folder and a name, so trailing separators go first:
    // "C:\Mail\" becomes "C:\Mail", and the outbox is "C:\Mail\Outbox".
    while (!mailFolder_.empty() && (mailFolder_.back() == L'\\' || mailFolder_.back() == L'/'))
        mailFolder_.pop_back();
    // CreateDirectoryW makes one level at a time, so the mail folder comes before its subfolders,
    // and its own parent must exist already. Results are ignored because a folder left from an
    // earlier run counts as a failure too.
    CreateDirectoryW(mailFolder_.c_str(), nullptr);
    CreateDirectoryW(folder(L"Outbox").c_str(), nullptr);
    CreateDirectoryW(folder(L"Drafts").c_str(), nullptr);
    registerPlainClass(kRegionClass);
    registerPlainClass(kFrameClass);
    impl_->inspectors = new InspectorsObject(this);
    // The collection is born with one reference, which stays with the host; this second one goes
    // to the application object, which releases it in its destructor.
    impl_->inspectors->AddRef();  // the application's
    application_ = new OutlookApplication(this, impl_->inspectors);
}

MailHost::~MailHost() {
    // Mails close and add-ins stop while the application object still exists; only then are the
    // host's references dropped.
    stop();
    dropApplication();
}

IDispatch* MailHost::application() const { return application_; }

// Lets go of all the host holds without firing events. It also takes the mails that stop left open
// because a handler cancelled their close. Pointers are nulled after release, so a second call,
// such as the destructor's after an explicit one, does nothing more. Afterwards start and open
// answer "no application".
void MailHost::dropApplication() {
    for (auto& entry : inspectors_) {
        MailInspector* i = entry.second.get();
        if (i->frame != nullptr) {
            if (IsWindow(i->frame->GetHWND())) DestroyWindow(i->frame->GetHWND());
            delete i->frame;
            i->frame = nullptr;
        }
        if (i->region != nullptr) i->region->Release();
        if (i->inspector != nullptr) i->inspector->Release();
        if (i->item != nullptr) i->item->Release();
        i->region = nullptr;
        i->inspector = nullptr;
        i->item = nullptr;
    }
    inspectors_.clear();
    if (impl_->inspectors != nullptr) impl_->inspectors->Release();
    impl_->inspectors = nullptr;
    if (application_ != nullptr) application_->Release();
    application_ = nullptr;
}

std::wstring MailHost::folder(const wchar_t* name) const { return mailFolder_ + L"\\" + name; }

// The pointers carry no added reference; a caller that keeps or hands one out must call AddRef.
std::vector<Outlook::_Inspector*> MailHost::openInspectors() const {
    std::vector<Outlook::_Inspector*> all;
    for (const auto& entry : inspectors_) {
        if (entry.second->inspector != nullptr && !entry.second->closing)
            all.push_back(entry.second->inspector);
    }
    return all;
}

// Null for a number never given or already closed. The pointer dies in closed, so after a call
// that may close the mail, look it up again by number.
MailInspector* MailHost::inspector(int number) const {
    auto it = inspectors_.find(number);
    return it == inspectors_.end() ? nullptr : it->second.get();
}

// Also null for an open mail that has no window, because windows are off or creating it failed.
HostFrame* MailHost::window(int number) const {
    MailInspector* i = inspector(number);
    return i != nullptr ? i->frame : nullptr;
}

Answer MailHost::start() {
    if (application_ == nullptr) return Answer::error("no application");
    Answer answer = addIns_.start(application_, kComposeRibbon, application_);
    return answer.set("sinks", static_cast<long long>(impl_->inspectors->events().advised()));
}

Answer MailHost::stop() {
    // Open mails close first (without saving), as when the program ends.
    std::vector<int> open;
    // The numbers are copied first, since close erases entries from inspectors_ and would break a
    // loop running over it.
    for (const auto& entry : inspectors_) {
        if (!entry.second->closing) open.push_back(entry.first);
    }
    // An ItemClose handler may still cancel here; that mail then stays open while the add-ins
    // stop.
    for (int n : open) close(n, Outlook::olDiscard);
    Answer answer = addIns_.stop();
    // Null once dropApplication has run; a later stop then answers without this count.
    if (impl_->inspectors != nullptr) {
        answer.set("sinks", static_cast<long long>(impl_->inspectors->events().advised()));
    }
    return answer;
}

Answer MailHost::compose(const std::wstring& to, const std::wstring& subject) {
    auto record = std::make_shared<MailRecord>();
    record->to = to;
    record->subject = subject;
    record->htmlBody = composeBody();
    return open(record, true);
}

// The record keeps the draft's id, so saving again overwrites the same file and sending deletes
// it. The mail opens in compose mode and counts as saved until something is changed.
Answer MailHost::openSaved(const std::wstring& id) {
    auto record = std::make_shared<MailRecord>();
    if (!readMail(folder(L"Drafts") + L"\\" + id + L".eml", *record)) return Answer::error("no such draft");
    record->id = id;
    record->saved = true;
    return open(record, true);
}

Answer MailHost::openReceived(const std::wstring& path) {
    auto record = std::make_shared<MailRecord>();
    if (!readMail(path, *record)) return Answer::error("no such mail");
    // Setting sent is what makes a received mail read only: setters answer E_ACCESSDENIED, save
    // and send are refused, and a handler can't cancel its close.
    record->sent = true;
    record->saved = true;
    return open(record, false);
}

// The common end of the three ways to open a mail. It makes the item and the inspector, then the
// window if windows are shown, announces the inspector, tries the registered form regions until
// one is made, and describes the result. The order matters, because each step hands the next one
// objects or windows that must exist by then.
Answer MailHost::open(std::shared_ptr<MailRecord> record, bool compose) {
    if (application_ == nullptr) return Answer::error("no application");
    auto opened = std::make_unique<MailInspector>();
    MailInspector* i = opened.get();
    i->number = nextInspector_++;
    i->compose = compose;
    i->record = record;
    // Both this object and the inspector below start with the one reference that belongs to the
    // host; closed or dropApplication releases it.
    auto* item = new MailItemObject(this, i->number, record);
    i->item = item;
    i->itemEvents = &item->events();
    const std::wstring caption =
        (record->subject.empty() ? hostText(language_, L"Untitled", L"未命名") : record->subject) +
        hostText(language_, L" - Message", L" - 邮件");
    auto* inspector = new InspectorObject(this, i->number, item, caption);
    i->inspector = inspector;
    i->inspectorEvents = &inspector->events();
    // Entered before any event goes out, so a handler that calls back into the host finds the
    // number. The move passes on ownership only; i still points to the same object.
    inspectors_[i->number] = std::move(opened);

    // The window first: the region's containers are its child windows.
    HWND parent = nullptr;
    // Without windows all the rest still runs: parent stays null and the region becomes a window
    // of its own.
    if (showWindows_) {
        const std::wstring skin =
            L"<Window size=\"600,380\"><Font id=\"0\" name=\"WenQuanYi Micro Hei\" size=\"13\" "
            L"default=\"true\"/>"
            L"<Font id=\"1\" name=\"WenQuanYi Micro Hei\" size=\"11\"/><VerticalLayout bkcolor=\"#FFFFFFFF\">"
            L"<Label name=\"title\" height=\"30\" textpadding=\"8,0,8,0\" textcolor=\"#FFFFFFFF\" "
            L"bkcolor=\"#FF0072C6\" "
            L"text=\"" +
            skinAttribute(caption) +
            L"\"/>"
            L"<HorizontalLayout height=\"26\" bkcolor=\"#FFF3F3F3\" inset=\"8,0,8,0\"><Label name=\"tab\" "
            L"text=\"" +
            skinAttribute(hostText(language_, L"Message", L"邮件")) +
            L"\"/></HorizontalLayout><HorizontalLayout name=\"ribbon\" height=\"100\" bkcolor=\"#FFF9F9F9\" "
            L"inset=\"8,4,8,4\" childpadding=\"8\"/>"
            L"<Label name=\"to\" height=\"24\" textpadding=\"12,0,12,0\" text=\"" +
            skinAttribute(hostText(language_, L"To: ", L"收件人：") + record->to) +
            L"\"/><Label name=\"subject\" height=\"24\" textpadding=\"12,0,12,0\" text=\"" +
            skinAttribute(hostText(language_, L"Subject: ", L"主题：") + record->subject) +
            L"\"/><Label name=\"body\" textpadding=\"12,4,12,4\" valign=\"top\" bordercolor=\"#FFEEEEEE\" "
            L"bordersize=\"1\"/>"
            L"<Label name=\"region\" height=\"80\" textpadding=\"12,4,12,4\" valign=\"top\" "
            L"bkcolor=\"#FFF7FAFD\" "
            L"bordercolor=\"#FF9DC3E6\" bordersize=\"1\"/></VerticalLayout></Window>";
        i->frame = new HostFrame(L"ZivraPlugHostInspector", skin);
        // The click is posted and not handled at once, because click ends in describe, which
        // empties the ribbon and would destroy the button whose notification is still running.
        i->frame->onNotify = [this, number = i->number](HostFrame& frame, DuiLib::TNotifyUI& msg) {
            const std::wstring sender =
                msg.pSender != nullptr ? msg.pSender->GetName().str() : std::wstring();
            // Ribbon buttons are told from other controls by the prefix of their name: "rb_Check"
            // is the button with the id "Check", which substr(3) cuts out.
            if (msg.sType == DUI_MSGTYPE_CLICK && sender.rfind(L"rb_", 0) == 0) {
                PostMessageW(frame.GetHWND(), kClickMessage, static_cast<WPARAM>(number),
                             reinterpret_cast<LPARAM>(new std::wstring(sender.substr(3))));
            }
        };
        i->frame->onMessage = [this](HostFrame&, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message != kClickMessage) return false;
            // Takes over the string allocated for the posted message, so it is freed whatever
            // click does.
            std::unique_ptr<std::wstring> id(reinterpret_cast<std::wstring*>(lParam));
            click(static_cast<int>(wParam), *id);
            return true;
        };
        // Steps new windows down and to the right so they don't cover each other: mails 1 to 5 get
        // offsets 0, 30, 60, 90 and 120, and mail 6 starts again at 0.
        const int offset = 30 * ((i->number - 1) % 5);
        if (i->frame->Create(nullptr, caption.c_str(), WS_POPUP | WS_VISIBLE, 0, 80 + offset, 60 + offset,
                             600, 380) == nullptr) {
            // A window that can't be created doesn't fail the mail; it goes on as if windows were
            // off.
            delete i->frame;
            i->frame = nullptr;
        } else {
            i->frame->ShowWindow(true);
            parent = i->frame->GetHWND();
        }
    }

    // The new inspector is announced, then its form regions are shown.
    impl_->inspectors->events().point().fire(Outlook::DISPID_NewInspector, {dispatchArg(inspector)});
    // Regions are registered by message class. Under this key each value's name is a region's
    // name, and its text is "=" followed by the supplying add-in's name: "=Sample.AddIn" looks up
    // "Sample.AddIn". Values of another form are passed over.
    const std::wstring regions =
        L"Software\\Microsoft\\Office\\Outlook\\FormRegions\\" + record->messageClass;
    for (const std::wstring& name : valueNames(HKEY_CURRENT_USER, regions)) {
        std::wstring supplier;
        if (!readValue(HKEY_CURRENT_USER, regions, name.c_str(), supplier) || supplier.empty() ||
            supplier[0] != L'=') {
            continue;
        }
        _IDTExtensibility2* addIn = addIns_.find(supplier.substr(1));
        Outlook::_FormRegionStartup* startup = nullptr;
        // From here on startup holds a reference, and every way out of this round must release it.
        // A region that can't be shown leaves its name and the reason in the inspector, and the
        // loop tries the next; a later region overwrites both.
        if (addIn == nullptr || FAILED(addIn->QueryInterface(Outlook::IID__FormRegionStartup,
                                                             reinterpret_cast<void**>(&startup)))) {
            i->regionName = name;
            i->regionShown = "no supplier";
            continue;
        }
        zplat::Bstr regionName(name);
        zplat::Variant manifest;
        HRESULT hr = startup->GetFormRegionManifest(regionName.get(), language_, manifest.out());
        TiXmlDocument document;
        std::wstring manifestText;
        // If the manifest has no text form, manifestText stays empty, the parser finds no root
        // element, and the region ends as "no manifest" like a failed call.
        if (SUCCEEDED(hr)) variantText(*manifest.get(), manifestText);
        document.Parse(zplat::wideToUtf8(manifestText).c_str(), nullptr, TIXML_ENCODING_UTF8);
        const TiXmlElement* root = document.RootElement();
        if (FAILED(hr) || root == nullptr) {
            startup->Release();
            i->regionName = name;
            i->regionShown = "no manifest";
            continue;
        }
        const std::wstring showCompose = childText(root, "showInspectorCompose");
        const std::wstring showRead = childText(root, "showInspectorRead");
        // Just the exact text "false" hides the region. A missing element gives an empty string,
        // so a manifest that says nothing about this mode shows in it.
        const bool shows = compose ? showCompose != L"false" : showRead != L"false";
        i->regionName = name;
        i->regionTitle = childText(root, "title");
        i->regionType = childText(root, "formRegionType");
        if (!shows) {
            startup->Release();
            i->regionShown = "not in this mode";
            continue;
        }
        zplat::Variant storage;
        hr = startup->GetFormRegionStorage(regionName.get(), item, language_,
                                           compose ? Outlook::olFormRegionCompose : Outlook::olFormRegionRead,
                                           Outlook::olFormRegionTypeAdjoining, storage.out());
        std::string layout;
        if (SUCCEEDED(hr) && storage->vt == (VT_ARRAY | VT_UI1) && storage->parray != nullptr) {
            // An empty range to start with: if the bounds can't be read, high stays below low and
            // no bytes are taken.
            LONG low = 0, high = -1;
            SafeArrayGetLBound(storage->parray, 1, &low);
            SafeArrayGetUBound(storage->parray, 1, &high);
            void* bytes = nullptr;
            if (high >= low && SUCCEEDED(SafeArrayAccessData(storage->parray, &bytes))) {
                // Both bounds are inclusive, hence the + 1: bounds 0 and 99 are 100 bytes. The
                // copy also gives the parser the terminating null that the array need not have.
                layout.assign(static_cast<const char*>(bytes), static_cast<size_t>(high - low + 1));
                SafeArrayUnaccessData(storage->parray);
            }
        }
        // The layout: a form of frames, each a real child window of the region.
        TiXmlDocument form;
        form.Parse(layout.c_str(), nullptr, TIXML_ENCODING_UTF8);
        const TiXmlElement* formRoot = form.RootElement();
        const TiXmlElement* formElement = formRoot != nullptr ? formRoot->FirstChildElement("Form") : nullptr;
        // A failed call, a result that is no byte array and a layout without a Form element
        // directly under its root all end here.
        if (formElement == nullptr) {
            startup->Release();
            i->regionShown = "no storage";
            continue;
        }
        // Used as it is when the mail has no window; otherwise the place of the region's label
        // replaces it.
        RECT where{0, 0, 560, 80};
        if (i->frame != nullptr) {
            if (DuiLib::CControlUI* area = i->frame->find(L"region")) {
                // Controls get their places in a layout pass, which normally waits for the next
                // paint. It is forced here, or GetPos wouldn't yet give the label's real size.
                i->frame->manager().NeedUpdate();
                DuiLib::CPaintManagerUI::PaintPendingWindows();
                // The region is as large as its form says: the window grows to hold it.
                int formWidth = 0, formHeight = 0;
                formElement->QueryIntAttribute("width", &formWidth);
                formElement->QueryIntAttribute("height", &formHeight);
                const RECT shown = area->GetPos();
                // How much the form is larger than the label, and never negative, so a small form
                // doesn't shrink the window. A form of 700 by 200 in a label of 600 by 80 gives
                // 100 and 120, and a window of 600 by 380 grows to 700 by 500.
                const int wider = std::max(0, formWidth - static_cast<int>(shown.right - shown.left));
                const int higher = std::max(0, formHeight - static_cast<int>(shown.bottom - shown.top));
                if (wider > 0 || higher > 0) {
                    // The label has a fixed height in the skin, while the body above it has none
                    // and takes what is left. Without this the body would swallow the added
                    // height.
                    if (higher > 0) area->SetFixedHeight(static_cast<int>(shown.bottom - shown.top) + higher);
                    RECT window{};
                    GetWindowRect(i->frame->GetHWND(), &window);
                    SetWindowPos(i->frame->GetHWND(), nullptr, 0, 0, window.right - window.left + wider,
                                 window.bottom - window.top + higher, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                    // A second pass, so that the place read next is the one after growing.
                    i->frame->manager().NeedUpdate();
                    DuiLib::CPaintManagerUI::PaintPendingWindows();
                }
                where = area->GetPos();
            }
        }
        // WS_CHILD needs a parent, so without a mail window the region becomes a popup. closed
        // therefore has to destroy it by itself.
        i->regionWindow = CreateWindowExW(
            0, kRegionClass, name.c_str(), (parent != nullptr ? WS_CHILD : WS_POPUP) | WS_VISIBLE, where.left,
            where.top, where.right - where.left, where.bottom - where.top, parent, nullptr, nullptr, nullptr);
        for (const TiXmlElement* c = formElement->FirstChildElement("Frame"); c != nullptr;
             c = c->NextSiblingElement("Frame")) {
            // QueryIntAttribute leaves its target alone when the attribute is missing, so these
            // zeros are the defaults.
            int left = 0, top = 0, width = 0, height = 0;
            c->QueryIntAttribute("left", &left);
            c->QueryIntAttribute("top", &top);
            c->QueryIntAttribute("width", &width);
            c->QueryIntAttribute("height", &height);
            const std::wstring controlName =
                zplat::utf8ToWide(c->Attribute("name") != nullptr ? c->Attribute("name") : "");
            HWND frameWindow =
                CreateWindowExW(0, kFrameClass, controlName.c_str(), WS_CHILD | WS_VISIBLE, left, top, width,
                                height, i->regionWindow, nullptr, nullptr, nullptr);
            // The name is what a plug-in later asks for through _GetItemByName to get this window.
            i->containers.emplace_back(controlName, frameWindow);
        }
        // Made after the frame loop, because the region copies the containers as they are now.
        auto* region = new FormRegionObject(inspector, item, name, i->containers);
        i->region = region;
        i->regionEvents = &region->events();
        // The answer is recorded, not acted on: if the plug-in refuses, the region and its windows
        // stay and regionShown holds the failure. The fields above are set first, so the region is
        // already in place during the call.
        i->regionShown = hrText(startup->BeforeFormRegionShow(region));
        startup->Release();
        break;  // one region a mail window here
    }
    // Comes before describe, which draws this window's ribbon from the add-ins' buttons.
    addIns_.evaluate(inspector);
    return describe(i->number);
}

// Both the answer and the refresh: it reports the mail's state and, when there is a window,
// redraws body, region text and ribbon from it. Other commands end with it so that the window
// follows their changes.
Answer MailHost::describe(int number) {
    MailInspector* i = inspector(number);
    if (i == nullptr) return Answer::error("no such inspector");
    Answer answer = Answer::ok().set("inspector", number).set("open", !i->closing);
    answer.set("subject", i->record->subject).set("to", i->record->to).set("body", i->record->htmlBody);
    answer.set("saved", i->record->saved).set("sent", i->record->sent).set("draft", i->record->id);
    answer.set("properties", static_cast<long long>(i->record->properties.size()));
    // Lists go out as numbered keys beside their count: a first property Ref with the value 42
    // gives properties=1 and property0 with the text "Ref=42".
    for (size_t p = 0; p < i->record->properties.size(); ++p) {
        answer.set("property" + std::to_string(p),
                   i->record->properties[p].name + L"=" + i->record->properties[p].value);
    }
    answer.set("attachments", static_cast<long long>(i->record->attachments.size()));
    answer.set("region", i->regionName).set("regionshown", i->regionShown);
    answer.set("regiontitle", i->regionTitle).set("regiontype", i->regionType);
    // What each container holds now: the child windows the plug-in made inside it.
    std::wstring inside;
    for (size_t c = 0; c < i->containers.size(); ++c) {
        const std::string at = std::to_string(c);
        answer.set("container" + at, i->containers[c].first);
        std::wstring children;
        // Walks direct children only, not what lies inside them. A button with the title OK and an
        // untitled edit field are listed as "Button:OK,Edit:".
        for (HWND child = GetWindow(i->containers[c].second, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            // Class names and titles of more than 127 characters are cut to fit, with room for the
            // final null.
            wchar_t className[128] = {};
            wchar_t title[128] = {};
            GetClassNameW(child, className, 128);
            GetWindowTextW(child, title, 128);
            children += (children.empty() ? L"" : L",") + std::wstring(className) + L":" + title;
        }
        answer.set("children" + at, children);
        inside += i->containers[c].first + L": " + children + L"\n";
    }
    if (i->frame != nullptr) {
        i->frame->find(L"body")->SetText(plainText(i->record->htmlBody).c_str());
        std::wstring regionText =
            hostText(language_, L"Form region ", L"窗体区域 ") + i->regionName + L"\n" + inside;
        i->frame->find(L"region")->SetText(regionText.c_str());
        // The ribbon of this window, as its callbacks answer now.
        auto* ribbon = i->frame->findAs<DuiLib::CContainerUI>(L"ribbon");
        // Built anew each time; without this, every describe would add the buttons once more.
        ribbon->RemoveAll();
        std::wstring xml;
        for (const auto& entry : addIns_.buttons()) {
            const RibbonButton& b = *entry.second;
            // A window shows only the buttons of the tab for its own mode, compose or read.
            if (b.tab != (i->compose ? L"TabNewMailMessage" : L"TabReadMessage")) continue;
            xml +=
                L"<VerticalLayout width=\"120\"><Label height=\"18\" font=\"1\" align=\"center\" "
                L"textcolor=\"#FF666666\" "
                L"text=\"" +
                skinAttribute(b.groupLabel) + L"\"/>" + ribbonButtonSkin(b.id, b.label, b.enabled) +
                L"</VerticalLayout>";
        }
        if (!xml.empty()) {
            DuiLib::CDialogBuilder builder;
            builder.Create((L"<HorizontalLayout>" + xml + L"</HorizontalLayout>").c_str(), nullptr, i->frame,
                           &i->frame->manager(), ribbon);
            // Pictures can be set only once the builder has made the controls. Buttons of the
            // other tab were left out of xml, so findAs gives null for them and they are skipped.
            for (const auto& entry : addIns_.buttons()) {
                if (auto* view = i->frame->findAs<PictureView>((L"img_" + entry.second->id).c_str())) {
                    view->setPicture(entry.second->image);
                }
            }
        }
        i->frame->manager().NeedUpdate();
    }
    return answer;
}

Answer MailHost::click(int number, const std::wstring& buttonId) {
    MailInspector* i = inspector(number);
    if (i == nullptr || i->closing) return Answer::error("no such inspector");
    bool found = false;
    const HRESULT hr = addIns_.click(buttonId, i->inspector, &found);
    if (!found) return Answer::error("no such button");
    // Describes by number, not through i: the button's handler may have closed the mail, and the
    // fresh lookup then answers "no such inspector".
    return describe(number).set("hr", hrText(hr));
}

// Asks the plug-ins first, through ItemSend. If none cancels, the mail is marked sent and written
// to the outbox, its draft is deleted and its window closes; a cancelled mail stays open and can
// be edited and sent again.
Answer MailHost::send(int number) {
    MailInspector* i = inspector(number);
    if (i == nullptr || i->closing) return Answer::error("no such inspector");
    if (i->record->sent) return Answer::error("already sent");
    VARIANT_BOOL cancel = VARIANT_FALSE;
    i->itemEvents->point().fire(Outlook::DISPID_ItemSend, {byRefBool(&cancel)});
    // Any value but VARIANT_FALSE counts as a cancel, so a handler that writes 1 instead of
    // VARIANT_TRUE is understood too.
    if (cancel != VARIANT_FALSE) return describe(number).set("cancelled", true).set("sent", false);
    // Set before close is called, since close lets a handler cancel only for a mail that isn't
    // sent.
    i->record->sent = true;
    const std::wstring file = folder(L"Outbox") + L"\\" + std::to_wstring(nextSent_++) + L".eml";
    // The last argument leaves the user properties out of the sent file; only drafts carry them.
    if (!writeMail(*i->record, file, false)) return Answer::error("outbox not written");
    if (!i->record->id.empty()) DeleteFileW((folder(L"Drafts") + L"\\" + i->record->id + L".eml").c_str());
    // A sent mail's window closes.
    close(number, Outlook::olDiscard);
    return Answer::ok().set("inspector", number).set("sent", true).set("cancelled", false).set("file", file);
}

// Fires ItemClose, which may cancel, then saves if asked, then tells the region and the inspector,
// and gives everything up last. Handlers thus still find the windows and objects in place. For a
// sent or received mail the cancel flag is ignored.
Answer MailHost::close(int number, Outlook::OlInspectorClose mode) {
    MailInspector* i = inspector(number);
    if (i == nullptr || i->closing) return Answer::error("no such inspector");
    VARIANT_BOOL cancel = VARIANT_FALSE;
    i->itemEvents->point().fire(Outlook::DISPID_ItemClose, {byRefBool(&cancel)});
    if (cancel != VARIANT_FALSE && !i->record->sent) return describe(number).set("cancelled", true);
    // From here a handler of the events below that calls close or send for this mail gets an error
    // instead of starting the same work again.
    i->closing = true;
    std::wstring draft;
    // Every mode but olSave discards the changes. A draft gets its id at its first save and keeps
    // it, so later saves write the same file.
    if (mode == Outlook::olSave && !i->record->sent) {
        if (i->record->id.empty()) i->record->id = L"draft" + std::to_wstring(nextDraft_++);
        draft = i->record->id;
        i->record->saved = writeMail(*i->record, folder(L"Drafts") + L"\\" + draft + L".eml", true);
    }
    if (i->regionEvents != nullptr) i->regionEvents->point().fire(Outlook::DISPID_FormRegionClose);
    i->inspectorEvents->point().fire(Outlook::DISPID_InspectorClose);
    // Deletes the object i points to. The answer after it uses only the parameter and the local
    // draft name.
    closed(i);
    return Answer::ok().set("inspector", number).set("cancelled", false).set("draft", draft);
}

void MailHost::closed(MailInspector* i) {
    // The region's windows go with the mail's window (the plug-in's windows inside them too).
    if (i->regionWindow != nullptr && IsWindow(i->regionWindow)) DestroyWindow(i->regionWindow);
    // The containers were children of the region window and went with it, so their handles are
    // dropped along with it.
    i->regionWindow = nullptr;
    i->containers.clear();
    if (i->frame != nullptr) {
        if (IsWindow(i->frame->GetHWND())) DestroyWindow(i->frame->GetHWND());
        delete i->frame;
        i->frame = nullptr;
    }
    // These releases give up the host's references only. An object a plug-in still holds lives on
    // and stays in the ledger, which is how the leftover shows. The event pointers are cleared
    // because they point into these objects.
    if (i->region != nullptr) i->region->Release();
    i->region = nullptr;
    i->regionEvents = nullptr;
    if (i->inspector != nullptr) i->inspector->Release();
    i->inspector = nullptr;
    i->inspectorEvents = nullptr;
    if (i->item != nullptr) i->item->Release();
    i->item = nullptr;
    i->itemEvents = nullptr;
    // Copied first, as erasing the entry deletes the inspector that holds the number.
    const int number = i->number;
    inspectors_.erase(number);
}

// A stress run: opens count mails one after another and sends or discards each before the next. A
// refused send gets one more try after a click on a button. The counters overlap: if ten mails are
// each refused once and then go out, sent and cancelled are both 10 and closed is 0.
Answer MailHost::composeMany(long count, bool sendThem) {
    long sent = 0, cancelled = 0, closedCount = 0, regions = 0;
    for (long n = 0; n < count; ++n) {
        const AnswerLine opened =
            parseAnswer(compose(L"someone@example.com", L"Mail " + std::to_wstring(n)).line());
        const int number = std::atoi(opened["inspector"].c_str());
        // Counts regions whose BeforeFormRegionShow answered S_OK, which the answer shows as this
        // text; reasons such as "no supplier" don't match.
        regions += opened["regionshown"] == "0x00000000" ? 1 : 0;
        if (!sendThem) {
            close(number, Outlook::olDiscard);
            ++closedCount;
            continue;
        }
        AnswerLine done = parseAnswer(send(number).line());
        if (done["cancelled"] == "1") {
            ++cancelled;
            const auto buttons = addIns_.buttons();
            // Clicks the first ribbon button in case that is what the plug-in waits for before it
            // lets the mail go. With no buttons the second send runs all the same.
            if (!buttons.empty()) click(number, buttons.front().second->id);
            done = parseAnswer(send(number).line());
        }
        if (done["sent"] == "1") {
            ++sent;
        } else {
            // Still not sent after the second try: discarded, so that mails don't pile up during
            // the run.
            close(number, Outlook::olDiscard);
            ++closedCount;
        }
    }
    return Answer::ok()
        .set("composed", count)
        .set("sent", sent)
        .set("cancelled", cancelled)
        .set("closed", closedCount)
        .set("regions", regions)
        .set("open", static_cast<long long>(inspectors_.size()));
}

// Writes header lines ended by CR LF, an empty line, then the HTML body as UTF-8. readMail reads
// the same form, so a new header needs a change in both. False means the file couldn't be opened
// or a write failed.
bool MailHost::writeMail(const MailRecord& record, const std::wstring& path, bool withProperties) const {
    const std::string linux = zplat::windowsToLinuxPath(path);
    std::ofstream out(linux, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "To: " << zplat::wideToUtf8(record.to) << "\r\n";
    out << "Subject: " << zplat::wideToUtf8(record.subject) << "\r\n";
    out << "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n";
    out << "X-Message-Class: " << zplat::wideToUtf8(record.messageClass) << "\r\n";
    if (withProperties) {
        for (const MailRecord::Property& p : record.properties) {
            // The form is name=type:value, with name and value encoded and the type as a number;
            // readMail splits at the first "=" and the first ":" after it.
            out << "X-Property: " << encode(p.name) << "=" << static_cast<int>(p.type) << ":"
                << encode(p.value) << "\r\n";
        }
    }
    for (const std::wstring& a : record.attachments) out << "X-Attachment: " << encode(a) << "\r\n";
    out << "\r\n" << zplat::wideToUtf8(record.htmlBody);
    return static_cast<bool>(out);
}

// Fills in what the file has and leaves the other fields of record at their values. Unknown
// headers are skipped, so a mail made elsewhere can be read; its missing message class then stays
// the record's default.
bool MailHost::readMail(const std::wstring& path, MailRecord& record) const {
    std::ifstream in(zplat::windowsToLinuxPath(path), std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        // getline stops at LF and leaves the CR. It must go before the test for the empty line, or
        // the headers would never seem to end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        const std::string value = line.substr(colon + 2);
        if (name == "To")
            record.to = zplat::utf8ToWide(value);
        else if (name == "Subject")
            record.subject = zplat::utf8ToWide(value);
        else if (name == "X-Message-Class")
            record.messageClass = zplat::utf8ToWide(value);
        else if (name == "X-Attachment")
            record.attachments.push_back(decodeWide(value));
        else if (name == "X-Property") {
            const size_t equals = value.find('=');
            // For "Ref=1:42" equals is 3 and typeEnd is 5, so the name is "Ref", the type 1 and
            // the value "42" before decoding. A line lacking either mark is skipped and the rest
            // of the file is still read.
            const size_t typeEnd = value.find(':', equals == std::string::npos ? 0 : equals);
            if (equals == std::string::npos || typeEnd == std::string::npos) continue;
            MailRecord::Property p;
            p.name = decodeWide(value.substr(0, equals));
            p.type = static_cast<Outlook::OlUserPropertyType>(
                std::atoi(value.substr(equals + 1, typeEnd - equals - 1).c_str()));
            p.value = decodeWide(value.substr(typeEnd + 1));
            record.properties.push_back(p);
        }
    }
    std::stringstream body;
    // The stream stands right behind the empty line, so all that remains is the body, line breaks
    // unchanged. A file without that line gives an empty body.
    body << in.rdbuf();
    record.htmlBody = zplat::utf8ToWide(body.str());
    return true;
}

// Turns one text command into a call. A missing number reads as 0 and a verb not listed here is an
// error. MailItemObject::Save comes through here too, so a change to the save verb also changes
// what plug-ins get.
Answer MailHost::handle(const Command& c) {
    auto number = [&](size_t i) { return static_cast<int>(c.number(i, 0)); };
    if (c.verb == "start") return start();
    if (c.verb == "stop") return stop();
    if (c.verb == "compose") return compose(c.wide(0), c.wide(1));
    if (c.verb == "open-saved") return openSaved(c.wide(0));
    if (c.verb == "open-received") return openReceived(c.wide(0));
    if (c.verb == "send") return send(number(0));
    if (c.verb == "close") {
        const std::string mode = c.arg(1, "discard");
        // Any mode other than "save", a mistyped one included, discards.
        return close(number(0), mode == "save" ? Outlook::olSave : Outlook::olDiscard);
    }
    if (c.verb == "save") {
        MailInspector* i = inspector(number(0));
        if (i == nullptr || i->closing || i->record->sent) return Answer::error("no such inspector");
        // The same id rule as in close: the first save picks the id and later ones overwrite that
        // file.
        if (i->record->id.empty()) i->record->id = L"draft" + std::to_wstring(nextDraft_++);
        i->record->saved = writeMail(*i->record, folder(L"Drafts") + L"\\" + i->record->id + L".eml", true);
        return describe(number(0));
    }
    if (c.verb == "describe") return describe(number(0));
    if (c.verb == "click") return click(number(0), c.wide(1));
    if (c.verb == "ribbon") return addIns_.describe(Answer::ok());
    if (c.verb == "compose-many")
        return composeMany(static_cast<long>(c.number(0, 1)), c.arg(1, "send") == "send");
    if (c.verb == "refuse-advise") {
        // Applies only to the source of new-inspector events. Without an argument it refuses with
        // CONNECT_E_ADVISELIMIT; an argument of 0 is S_OK, which lets sinks advise again.
        impl_->inspectors->events().refuseAdvise(
            static_cast<HRESULT>(c.number(0, static_cast<long long>(CONNECT_E_ADVISELIMIT))));
        return Answer::ok();
    }
    if (c.verb == "sinks") {
        // Counts the sinks on every event source in the ledger, items, inspectors and regions
        // included, whereas start and stop report those of the inspectors collection alone.
        return Answer::ok().set("sinks", static_cast<long long>(Ledger::get().advisedSinks()));
    }
    return Answer::error("unknown command");
}

}  // namespace plughosts
