/*
 * Loads Office COM add-ins registered for the current user, connects them, and works their ribbon
 * buttons by calling the named callbacks. start() walks the registry, creates and connects the
 * objects, takes their ribbon XML, has parseRibbon flatten it into buttons, and lets evaluate()
 * turn attributes and callbacks into label, state and picture. evaluate() and click() both reach
 * an add-in's ribbon methods through callRibbon. Failures are kept as HRESULTs beside the add-in
 * or button, so one bad add-in does not stop the rest. loaded_ holds the COM pointers until stop()
 * disconnects and releases them; the destructor runs stop() too.
 */
#include "tools/plughosts/AddIns.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "platform/dui/OlePicture.h"
#include "platform/text/Text.h"
#include "tools/plughosts/Registration.h"

namespace plughosts {

// Ten characters and the terminator fit in the 16 of text: E_POINTER gives "0x80004003". HRESULT
// is signed and %X wants an unsigned value, hence the cast.
std::string hrText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Holds its own reference to the context, which may be null, and gives it back in the destructor.
// The lambdas call the same getters the interface exposes, so a value read as a named property
// cannot differ from one read through the typed method.
RibbonControlObject::RibbonControlObject(std::wstring id, IDispatch* context)
    : HostObject("RibbonControl", {IID_IRibbonControl}), id_(std::move(id)), context_(context) {
    if (context_ != nullptr) context_->AddRef();
    property<BSTR>(L"Id", 1, [this](BSTR* out) { return get_Id(out); });
    property<IDispatch*>(L"Context", 2, [this](IDispatch** out) { return get_Context(out); });
    property<BSTR>(L"Tag", 3, [this](BSTR* out) { return get_Tag(out); });
}

RibbonControlObject::~RibbonControlObject() {
    if (context_ != nullptr) context_->Release();
}

// The caller receives a fresh BSTR and has to free it; id_ itself is not handed out.
HRESULT RibbonControlObject::get_Id(BSTR* Id) {
    if (Id == nullptr) return E_POINTER;
    *Id = SysAllocString(id_.c_str());
    return S_OK;
}

HRESULT RibbonControlObject::get_Context(IDispatch** Context) {
    if (Context == nullptr) return E_POINTER;
    *Context = context_;
    // An interface pointer given out through COM carries a reference for the receiver to release,
    // on top of the one held since the constructor. A null context is still a success, with a null
    // result.
    if (context_ != nullptr) context_->AddRef();
    return S_OK;
}

HRESULT RibbonControlObject::get_Tag(BSTR* Tag) {
    if (Tag == nullptr) return E_POINTER;
    *Tag = SysAllocString(L"");
    return S_OK;
}

// Passes no extra interface id to the base: an add-in reads ProgId and Description as properties,
// by name or number. Both strings are held here, so the object does not depend on the LoadedAddIn
// it was made for.
AddInObject::AddInObject(std::wstring progId, std::wstring description)
    : HostObject("AddIn", {}), progId_(std::move(progId)), description_(std::move(description)) {
    property<BSTR>(L"ProgId", 1, [this](BSTR* out) {
        *out = SysAllocString(progId_.c_str());
        return S_OK;
    });
    property<BSTR>(L"Description", 2, [this](BSTR* out) {
        *out = SysAllocString(description_.c_str());
        return S_OK;
    });
}

namespace {

// A missing attribute and an empty one both give an empty string, which lets collectButtons fall
// back from idMso to id with a plain empty() test.
std::wstring attributeOf(const TiXmlElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value != nullptr ? zplat::utf8ToWide(value) : std::wstring();
}

// The element's name without its namespace prefix.
std::string localName(const TiXmlElement* element) {
    // In "mso:button" the colon is at 3, so substr(4) leaves "button"; a name without a colon is
    // returned whole. Ribbon XML may use a prefix of its own choosing, so the comparisons are made
    // on this part.
    const std::string name = element->Value();
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Walks the tree depth first, so buttons come out in document order. The strings are passed by
// value and carry the surroundings downwards: in tab "T", group "G", box, button, the box matches
// no case and is walked through, and the button still gets tab "T" and group "G". Children of a
// button are not visited.
void collectButtons(const TiXmlElement* element, std::wstring tab, std::wstring group,
                    std::wstring groupLabel, std::vector<RibbonButton>& buttons) {
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string name = localName(child);
        if (name == "tab") {
            // A built-in tab is named by idMso, an add-in's own tab by id; idMso wins if both are
            // there.
            std::wstring id = attributeOf(child, "idMso");
            if (id.empty()) id = attributeOf(child, "id");
            collectButtons(child, id, group, groupLabel, buttons);
        } else if (name == "group") {
            collectButtons(child, tab, attributeOf(child, "id"), attributeOf(child, "label"), buttons);
        } else if (name == "button") {
            RibbonButton button;
            button.tab = tab;
            button.group = group;
            button.groupLabel = groupLabel;
            for (const TiXmlAttribute* a = child->FirstAttribute(); a != nullptr; a = a->Next()) {
                button.attributes[zplat::utf8ToWide(a->Name())] = zplat::utf8ToWide(a->Value());
            }
            // The operator[] also adds an empty "id" entry when the button has none, so id is then
            // an empty string.
            button.id = button.attributes[L"id"];
            buttons.push_back(button);
        } else {
            collectButtons(child, tab, group, groupLabel, buttons);
        }
    }
}

std::wstring attribute(const RibbonButton& button, const wchar_t* name) {
    auto it = button.attributes.find(name);
    return it == button.attributes.end() ? std::wstring() : it->second;
}

}  // namespace

// The list is emptied first, so after a false return it holds nothing from an earlier call. A
// readable document whose root is not customUI is refused as well; one without buttons is a
// success with an empty list.
bool parseRibbon(const std::wstring& xml, std::vector<RibbonButton>& buttons) {
    buttons.clear();
    TiXmlDocument document;
    document.Parse(zplat::wideToUtf8(xml).c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || root == nullptr || localName(root) != "customUI") return false;
    collectButtons(root, std::wstring(), std::wstring(), std::wstring(), buttons);
    return true;
}

// The return value is the HRESULT of the lookup or, if the name is known, of the call. Whatever
// the callback writes arrives through the buffer that out refers to, not through the method's own
// result, which is dropped here.
HRESULT callRibbon(IDispatch* addIn, const std::wstring& name, IRibbonControl* control, VARIANT* out) {
    if (addIn == nullptr) return E_POINTER;
    // GetIDsOfNames takes a writable string pointer, so the const name is copied first.
    std::wstring copy = name;
    LPOLESTR names[] = {&copy[0]};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = addIn->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    UINT count = 0;
    // DISPPARAMS holds arguments in reverse. For getLabel(control, out) count ends at 2, with out
    // in args[0] and the control in args[1]; for onAction(control) out is null, count is 1 and the
    // control is in args[0].
    if (out != nullptr) args[count++] = *out;  // the out argument comes last, so it is first here
    args[count].vt = VT_DISPATCH;
    // The control is lent without an AddRef, and args is not cleared afterwards, so the caller's
    // reference and its out buffer stay the caller's to release.
    args[count].pdispVal = control;
    ++count;
    DISPPARAMS params{args, nullptr, count, 0};
    zplat::Variant result;
    EXCEPINFO exception{};
    UINT badArgument = 0;
    hr = addIn->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.out(), &exception,
                       &badArgument);
    return hr;
}

AddIns::~AddIns() { stop(); }

// Entries are appended to loaded_, so a second call for another program keeps the add-ins of the
// first, and the answer describes them together.
Answer AddIns::start(IDispatch* application, const std::wstring& ribbonId, IDispatch* context,
                     const std::wstring& program) {
    const std::wstring root =
        L"Software\\Microsoft\\Office\\" + (program.empty() ? program_ : program) + L"\\Addins";
    Answer answer = Answer::ok();
    for (const std::wstring& progId : subkeyNames(HKEY_CURRENT_USER, root)) {
        std::wstring behavior;
        // readValue gives the data as text, so the comparison is with the string "3". Keys with
        // another value, or none, are passed over without an entry in loaded_.
        if (!readValue(HKEY_CURRENT_USER, root + L"\\" + progId, L"LoadBehavior", behavior) ||
            behavior != L"3") {
            continue;
        }
        LoadedAddIn addIn;
        addIn.progId = progId;
        std::wstring description;
        readValue(HKEY_CURRENT_USER, root + L"\\" + progId, L"Description", description);
        // made holds the first failure of the two steps, lookup of the ProgID and creation. On
        // failure object stays null and connected keeps its initial E_FAIL, so the later steps are
        // skipped but the add-in is still listed with its error.
        addIn.made = CLSIDFromProgID(progId.c_str(), &addIn.clsid);
        if (SUCCEEDED(addIn.made)) {
            addIn.made = CoCreateInstance(addIn.clsid, nullptr, CLSCTX_INPROC_SERVER, IID__IDTExtensibility2,
                                          reinterpret_cast<void**>(&addIn.object));
        }
        if (SUCCEEDED(addIn.made)) {
            // Kept in the entry even if OnConnection fails; stop() releases it either way.
            addIn.instance = new AddInObject(progId, description);
            // OnConnection expects an array of host-specific arguments; an empty one is passed.
            // The add-in gets its address and may change it, hence the null test before it is
            // destroyed.
            SAFEARRAY* custom = SafeArrayCreateVector(VT_VARIANT, 0, 0);
            addIn.connected =
                addIn.object->OnConnection(application, ext_cm_Startup, addIn.instance, &custom);
            if (custom != nullptr) SafeArrayDestroy(custom);
        }
        if (SUCCEEDED(addIn.connected)) {
            IRibbonExtensibility* ribbon = nullptr;
            // An add-in without a ribbon ends here with the QueryInterface error in customUi and
            // stays connected, with no buttons.
            addIn.customUi =
                addIn.object->QueryInterface(IID_IRibbonExtensibility, reinterpret_cast<void**>(&ribbon));
            if (SUCCEEDED(addIn.customUi)) {
                zplat::Bstr id(ribbonId);
                zplat::Bstr xml;
                addIn.customUi = ribbon->GetCustomUI(id.get(), xml.out());
                ribbon->Release();
                addIn.ribbonXml = xml.str();
                if (SUCCEEDED(addIn.customUi) && !parseRibbon(addIn.ribbonXml, addIn.buttons)) {
                    addIn.customUi = E_INVALIDARG;  // XML that cannot be read: no ribbon of it
                }
            }
            evaluate(addIn, context);
        }
        // LoadedAddIn has no destructor of its own, so the moved-from local releases nothing and
        // the stored entry becomes the holder of the pointers.
        loaded_.push_back(std::move(addIn));
    }
    return describe(answer);
}

void AddIns::evaluate(IDispatch* context) {
    for (LoadedAddIn& addIn : loaded_) {
        if (SUCCEEDED(addIn.connected)) evaluate(addIn, context);
    }
}

// Works on one connected add-in, whose object is therefore not null. Results of the previous round
// are replaced, so it can be repeated whenever the ribbon is to be rebuilt.
void AddIns::evaluate(LoadedAddIn& addIn, IDispatch* context) {
    IDispatch* dispatch = nullptr;
    if (FAILED(addIn.object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return;
    for (RibbonButton& button : addIn.buttons) {
        button.called.clear();
        auto* control = new RibbonControlObject(button.id, context);
        // The fixed attribute is taken first and the callback replaces it only on success. With
        // label="Send" and getLabel="GetLabel" failing with E_FAIL, called receives
        // "GetLabel=0x80004005" and the label stays "Send".
        auto text = [&](const wchar_t* fixed, const wchar_t* getter, std::wstring& value) {
            value = attribute(button, fixed);
            const std::wstring callback = attribute(button, getter);
            if (callback.empty()) return;
            // The callback stores a BSTR through the by-reference VARIANT. It belongs to the host
            // from then on and is freed after its text is copied; freeing null does nothing.
            BSTR got = nullptr;
            VARIANT out;
            VariantInit(&out);
            out.vt = VT_BYREF | VT_BSTR;
            out.pbstrVal = &got;
            const HRESULT hr = callRibbon(dispatch, callback, control, &out);
            button.called.push_back(callback + L"=" + zplat::utf8ToWide(hrText(hr)));
            if (SUCCEEDED(hr)) value = zplat::bstrText(got);
            SysFreeString(got);
        };
        text(L"label", L"getLabel", button.label);
        text(L"description", L"getDescription", button.description);
        text(L"keytip", L"getKeytip", button.keytip);
        button.enabled = attribute(button, L"enabled") != L"false";
        const std::wstring enabled = attribute(button, L"getEnabled");
        if (!enabled.empty()) {
            // Starts as true, so a callback that succeeds without writing leaves the button
            // enabled. If the call fails, the value from the fixed attribute stands.
            VARIANT_BOOL got = VARIANT_TRUE;
            VARIANT out;
            VariantInit(&out);
            out.vt = VT_BYREF | VT_BOOL;
            out.pboolVal = &got;
            const HRESULT hr = callRibbon(dispatch, enabled, control, &out);
            button.called.push_back(enabled + L"=" + zplat::utf8ToWide(hrText(hr)));
            if (SUCCEEDED(hr)) button.enabled = got != VARIANT_FALSE;
        }
        // Cleared before the call, so a callback that now fails or gives no picture does not leave
        // the old image showing.
        button.image.reset();
        const std::wstring image = attribute(button, L"getImage");
        if (!image.empty()) {
            IDispatch* picture = nullptr;
            VARIANT out;
            VariantInit(&out);
            out.vt = VT_BYREF | VT_DISPATCH;
            out.ppdispVal = &picture;
            button.imageResult = callRibbon(dispatch, image, control, &out);
            button.called.push_back(image + L"=" + zplat::utf8ToWide(hrText(button.imageResult)));
            if (SUCCEEDED(button.imageResult) && picture != nullptr)
                button.image = dui::picturePixels(picture);
            // The host keeps the pixels; the picture (and the bitmap it owns) goes.
            if (picture != nullptr) picture->Release();
        }
        // Drops the host's reference to the control; it lives on only if the add-in took one of
        // its own during the callbacks.
        control->Release();
    }
    dispatch->Release();
}

// Takes the first button with this id, in load order, and looks no further. found separates "no
// such button" from an error of the callback: a disabled button gives S_FALSE and one without
// onAction gives S_OK, both with found set.
HRESULT AddIns::click(const std::wstring& buttonId, IDispatch* context, bool* found) {
    *found = false;
    for (LoadedAddIn& addIn : loaded_) {
        for (RibbonButton& button : addIn.buttons) {
            if (button.id != buttonId) continue;
            *found = true;
            if (!button.enabled) return S_FALSE;  // a disabled button takes no click
            const std::wstring action = attribute(button, L"onAction");
            if (action.empty()) return S_OK;
            IDispatch* dispatch = nullptr;
            // Buttons are filled only after a successful connection, so an add-in with a matching
            // button has an object here.
            HRESULT hr = addIn.object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
            if (FAILED(hr)) return hr;
            auto* control = new RibbonControlObject(button.id, context);
            hr = callRibbon(dispatch, action, control, nullptr);
            control->Release();
            dispatch->Release();
            return hr;
        }
    }
    return DISP_E_MEMBERNOTFOUND;
}

// Can be called again: once loaded_ is empty, the loop has nothing to do.
Answer AddIns::stop() {
    Answer answer = Answer::ok();
    size_t i = 0;
    for (LoadedAddIn& addIn : loaded_) {
        // The number advances for unconnected add-ins too, so "disconnected2" speaks of the same
        // add-in as "progid2" in describe().
        const std::string at = std::to_string(i++);
        if (addIn.object != nullptr) {
            if (SUCCEEDED(addIn.connected)) {
                SAFEARRAY* custom = SafeArrayCreateVector(VT_VARIANT, 0, 0);
                // Shutdown is announced before the disconnection, and both come before the
                // release, while the add-in can still use what it got in OnConnection.
                addIn.object->OnBeginShutdown(&custom);
                answer.set("disconnected" + at,
                           hrText(addIn.object->OnDisconnection(ext_dm_HostShutdown, &custom)));
                if (custom != nullptr) SafeArrayDestroy(custom);
            }
            addIn.object->Release();
            addIn.object = nullptr;
        }
        if (addIn.instance != nullptr) addIn.instance->Release();
        addIn.instance = nullptr;
    }
    loaded_.clear();
    // Comes after the releases, since COM unloads a server only when nothing of it is in use.
    CoFreeUnusedLibraries();
    return answer;
}

// The pointer is lent without an AddRef and is good until stop(). ProgIDs are compared without
// regard to case, as the registry does with key names.
_IDTExtensibility2* AddIns::find(const std::wstring& progId) const {
    for (const LoadedAddIn& addIn : loaded_) {
        if (addIn.object != nullptr && SUCCEEDED(addIn.connected) &&
            wcscasecmp(addIn.progId.c_str(), progId.c_str()) == 0) {
            return addIn.object;
        }
    }
    return nullptr;
}

// The pointers lead into loaded_, so they must not be kept across start() or stop().
std::vector<std::pair<size_t, const RibbonButton*>> AddIns::buttons() const {
    std::vector<std::pair<size_t, const RibbonButton*>> all;
    for (size_t i = 0; i < loaded_.size(); ++i) {
        for (const RibbonButton& button : loaded_[i].buttons) all.emplace_back(i, &button);
    }
    return all;
}

Answer AddIns::describe(Answer answer) const {
    answer.set("addins", static_cast<long long>(loaded_.size()));
    for (size_t i = 0; i < loaded_.size(); ++i) {
        const std::string at = std::to_string(i);
        const LoadedAddIn& addIn = loaded_[i];
        answer.set("progid" + at, addIn.progId).set("made" + at, hrText(addIn.made));
        answer.set("connected" + at, hrText(addIn.connected)).set("customui" + at, hrText(addIn.customUi));
    }
    const auto all = buttons();
    answer.set("buttons", static_cast<long long>(all.size()));
    // Buttons are numbered straight through over the add-ins: with two buttons in the first and
    // one in the second, the latter is "button2".
    for (size_t b = 0; b < all.size(); ++b) {
        const std::string at = std::to_string(b);
        const RibbonButton& button = *all[b].second;
        answer.set("button" + at, button.id).set("tab" + at, button.tab).set("group" + at, button.group);
        answer.set("grouplabel" + at, button.groupLabel).set("label" + at, button.label);
        answer.set("description" + at, button.description).set("keytip" + at, button.keytip);
        answer.set("enabled" + at, button.enabled).set("size" + at, attribute(button, L"size"));
        if (button.image) {
            // The mask drops the top byte and leaves six hex digits, which fit colour with the
            // terminator. A 32x32 picture is sampled at (16, 16).
            const uint32_t centre =
                button.image->straightAt(button.image->width / 2, button.image->height / 2);
            char colour[8];
            std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(centre & 0xFFFFFFu));
            answer.set("image" + at,
                       std::to_string(button.image->width) + "x" + std::to_string(button.image->height));
            answer.set("imagecentre" + at, std::string(colour));
        } else {
            // Without a picture the field carries the getImage result instead, which is S_OK if
            // the button names no such callback.
            answer.set("image" + at, hrText(button.imageResult));
        }
        std::wstring called;
        for (const std::wstring& c : button.called) called += (called.empty() ? L"" : L",") + c;
        answer.set("called" + at, called);
    }
    return answer;
}

}  // namespace plughosts
