/*
 * Turns a skin, given as XML text or as a file path, into a tree of controls. The first Create
 * reads the source as UTF-8, checks its nesting, parses it into m_document and passes on to the
 * second Create, which handles the Window element's settings, fonts and default attributes and
 * then has buildControl make the tree recursively. Element names are looked up in a table shared
 * by all builders and guarded by factoryLock, and after that offered to the callback. Failures go
 * through fail, which keeps the message and location for the GetLastError methods and returns
 * null.
 */
#include "platform/dui/DialogBuilder.h"

#include <tinyxml.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

#include "platform/dui/AttributeValues.h"
#include "platform/dui/Button.h"
#include "platform/dui/Container.h"
#include "platform/dui/DateTime.h"
#include "platform/dui/Edit.h"
#include "platform/dui/Label.h"
#include "platform/dui/List.h"
#include "platform/dui/Menu.h"
#include "platform/dui/RichEdit.h"
#include "platform/dui/Shell.h"
#include "platform/dui/Tree.h"
#include "platform/dui/Option.h"
#include "platform/dui/Progress.h"
#include "platform/dui/ScrollBar.h"
#include "platform/dui/Text.h"
#include "platform/dui/WebBrowser.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/Trace.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace DuiLib {

namespace {

// Deeper skins are refused: the parser and the builder both descend once per level.
constexpr int kMaxDepth = 256;
// 64 MiB, or 67,108,864 bytes; a file of exactly this size is still accepted. The limit also keeps
// the length within the DWORD that ReadFile takes.
constexpr DWORD kMaxSkinBytes = 64u << 20;

template <class T>
CControlUI* make() {
    return new T();
}

std::mutex factoryLock;
// The table is made on the first call and never freed, so it remains usable while static objects
// are being destroyed. Hold factoryLock for as long as the table or an iterator into it is in use.
std::map<std::wstring, CControlUI* (*)()>& factory() {
    static auto* table = new std::map<std::wstring, CControlUI* (*)()>{
        {L"Control", make<CControlUI>},
        {L"Container", make<CContainerUI>},
        {L"VerticalLayout", make<CVerticalLayoutUI>},
        {L"HorizontalLayout", make<CHorizontalLayoutUI>},
        {L"TabLayout", make<CTabLayoutUI>},
        {L"TileLayout", make<CTileLayoutUI>},
        {L"ChildLayout", make<CChildLayoutUI>},
        {L"Label", make<CLabelUI>},
        {L"Button", make<CButtonUI>},
        {L"Text", make<CTextUI>},
        {L"Option", make<COptionUI>},
        {L"CheckBox", make<CCheckBoxUI>},
        {L"Progress", make<CProgressUI>},
        {L"ScrollBar", make<CScrollBarUI>},
        {L"DateTime", make<CDateTimeUI>},
        {L"WebBrowser", make<CWebBrowserUI>},
        {L"Edit", make<CEditUI>},
        {L"List", make<CListUI>},
        {L"ListHeader", make<CListHeaderUI>},
        {L"ListHeaderItem", make<CListHeaderItemUI>},
        {L"ListElement", make<CListElementUI>},
        {L"ListLabelElement", make<CListLabelElementUI>},
        {L"ListContainerElement", make<CListContainerElementUI>},
        {L"Combo", make<CComboUI>},
        {L"Menu", make<CMenuUI>},
        {L"MenuElement", make<CMenuElementUI>},
        {L"TreeView", make<CTreeViewUI>},
        {L"TreeNode", make<CTreeNodeUI>},
        {L"RichEdit", make<CRichEditUI>},
        {L"NotifyIcon", make<CNotifyIconUI>},
    };
    return *table;
}

// Only the lookup runs under the lock. The create function is called after the lock is released,
// so one that itself registers or builds controls does not block on this non-recursive mutex.
CControlUI* createKnown(const std::wstring& element) {
    CControlUI* (*create)() = nullptr;
    {
        std::lock_guard<std::mutex> guard(factoryLock);
        auto it = factory().find(element);
        if (it != factory().end()) create = it->second;
    }
    return create ? create() : nullptr;
}

std::wstring wide(const char* utf8) { return zplat::utf8ToWide(utf8 ? utf8 : ""); }

// How deep the elements of the text nest, at most limit + 1 (the scan stops there).
int nestingDepth(const std::string& text, int limit) {
    // Counts the elements open at the current position. The value returned is the count where the
    // scan ends, 0 for balanced text, so only a result above limit says anything about the depth,
    // and that is all the caller tests.
    int depth = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        // Comments and CDATA are tested before the general '!' case because they may contain '>'
        // and tags that must not count: "<!-- <a> -->" is skipped whole. If the end mark is
        // missing, the scan stops at the end of the text.
        if (text.compare(i, 4, "<!--") == 0) {
            const size_t end = text.find("-->", i + 4);
            i = end == std::string::npos ? n : end + 3;
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            const size_t end = text.find("]]>", i + 9);
            i = end == std::string::npos ? n : end + 3;
        } else if (i + 1 < n && (text[i + 1] == '?' || text[i + 1] == '!')) {
            const size_t end = text.find('>', i + 1);
            i = end == std::string::npos ? n : end + 1;
        } else if (i + 1 < n && text[i + 1] == '/') {
            // A stray closing tag does not take the count below zero, where it would hide a level
            // opened later.
            if (depth > 0) --depth;
            const size_t end = text.find('>', i + 1);
            i = end == std::string::npos ? n : end + 1;
        } else {
            // Finds the '>' that ends the tag, passing over any inside quotes: in <a b="x>y"> the
            // first one belongs to the value. Each kind of quote is closed only by its own kind.
            char quote = 0;
            size_t j = i + 1;
            for (; j < n; ++j) {
                const char c = text[j];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= n) return depth;
            // A self-closing tag opens no level. With a limit of 256, the 257th open element ends
            // the scan at once.
            if (text[j - 1] != '/' && ++depth > limit) return depth;
            i = j + 1;
        }
    }
    return depth;
}

// Reads the file's raw bytes into out. On failure *error holds the reason, taken before
// CloseHandle runs, since closing may change the last error.
bool readWholeFile(const CDuiString& path, std::string* out, DWORD* error) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        *error = GetLastError();
        CloseHandle(file);
        return false;
    }
    // No system call has failed here, so an error code is chosen for the caller's message.
    if (size.QuadPart < 0 || size.QuadPart > kMaxSkinBytes) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        CloseHandle(file);
        return false;
    }
    out->assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    const BOOL ok =
        out->empty() || ReadFile(file, &(*out)[0], static_cast<DWORD>(out->size()), &got, nullptr);
    *error = ok ? 0 : GetLastError();
    CloseHandle(file);
    if (!ok) return false;
    // Fewer bytes may have arrived than the size promised; the zero filling after them is cut off.
    out->resize(got);
    return true;
}

}  // namespace

CDialogBuilder::CDialogBuilder() = default;
CDialogBuilder::~CDialogBuilder() = default;

// An existing entry of the same name is replaced, built-in ones included. Null arguments are
// ignored, so the table holds no null function from here.
void CDialogBuilder::RegisterControl(LPCTSTR pstrElement, CControlUI* (*create)()) {
    if (pstrElement == nullptr || create == nullptr) return;
    std::lock_guard<std::mutex> guard(factoryLock);
    factory()[pstrElement] = create;
}

// Records the error and returns null, so that a caller can report and leave in one statement. The
// " at " appears in the trace only when there is a location.
CControlUI* CDialogBuilder::fail(const CDuiString& reason, const CDuiString& location) {
    m_sError = reason;
    m_sErrorLocation = location;
    DUI__Trace(L"skin %ls cannot be built: %ls%ls%ls", m_sSource.GetData(), reason.GetData(),
               location.IsEmpty() ? L"" : L" at ", location.GetData());
    return nullptr;
}

void CDialogBuilder::GetLastErrorMessage(LPTSTR pstrMessage, size_t cchMax) const {
    if (pstrMessage == nullptr || cchMax == 0) return;
    // wcsncpy writes no terminator when the message fills the space, hence the explicit one below.
    // A buffer of 8 receives at most 7 characters of the message.
    std::wcsncpy(pstrMessage, m_sError.GetData(), cchMax - 1);
    pstrMessage[cchMax - 1] = L'\0';
}

void CDialogBuilder::GetLastErrorLocation(LPTSTR pstrSource, size_t cchMax) const {
    if (pstrSource == nullptr || cchMax == 0) return;
    std::wcsncpy(pstrSource, m_sErrorLocation.GetData(), cchMax - 1);
    pstrSource[cchMax - 1] = L'\0';
}

CControlUI* CDialogBuilder::Create(LPCTSTR xml, LPCTSTR, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
    // The former document goes first, so after a failed read the other Create reports that no skin
    // was read instead of building the previous one.
    m_document.reset();
    m_sError.Empty();
    m_sErrorLocation.Empty();
    if (xml == nullptr) {
        m_sSource = L"(none)";
        return fail(L"no skin given", L"");
    }
    // Leading blanks and a byte order mark are passed over only to find the first real character:
    // '<' means the argument is the skin itself, anything else makes the whole argument a path.
    const wchar_t* start = xml;
    while (*start == L' ' || *start == L'\t' || *start == L'\r' || *start == L'\n' || *start == 0xFEFF)
        ++start;
    std::string text;
    if (*start == L'<') {
        m_sSource = L"(text)";
        text = zplat::wideToUtf8(start);
    } else {
        // Without a manager, a colon at index 1 marks a path with a drive, as in "C:\skin.xml",
        // which is used as it stands; "main.xml" is appended to the resource path.
        const CDuiString path =
            pManager ? pManager->GetSkinFilePath(xml)
                     : (CDuiString(xml).Find(L':') == 1 ? CDuiString(xml)
                                                        : CPaintManagerUI::GetResourcePath() + xml);
        m_sSource = path;
        DWORD error = 0;
        if (!readWholeFile(path, &text, &error)) {
            CDuiString reason;
            reason.Format(L"the file cannot be read (error %u)", static_cast<unsigned>(error));
            return fail(reason, L"");
        }
        // Drops the UTF-8 byte order mark, the three bytes EF BB BF.
        if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
            static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
            text.erase(0, 3);
    }
    // Has to come before Parse, which already descends once per level. 256 open levels pass, 257
    // are refused.
    if (nestingDepth(text, kMaxDepth) > kMaxDepth) {
        CDuiString reason;
        reason.Format(L"elements nest deeper than %d levels", kMaxDepth);
        return fail(reason, L"");
    }
    auto document = std::make_unique<TiXmlDocument>();
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document->Error()) {
        CDuiString location;
        location.Format(L"line %d, column %d", document->ErrorRow(), document->ErrorCol());
        return fail(CDuiString(L"it is not well-formed XML: ") + wide(document->ErrorDesc()).c_str(),
                    location);
    }
    // Stored only once parsing has succeeded, so m_document is either empty or well-formed.
    m_document = std::move(document);
    return Create(pCallback, pManager, pParent);
}

// Applies the attributes in document order. An unknown name is skipped, and a size, rectangle or
// number that does not parse leaves the manager's setting as it was. The caller makes sure that
// manager is not null.
void CDialogBuilder::applyWindowElement(const TiXmlElement* window, CPaintManagerUI* manager) {
    for (const TiXmlAttribute* a = window->FirstAttribute(); a; a = a->Next()) {
        const std::wstring name = wide(a->Name());
        const std::wstring value = wide(a->Value());
        RECT rc;
        SIZE size;
        int n;
        if (name == L"size") {
            if (dui::parseSize(value.c_str(), &size)) manager->SetInitSize(size.cx, size.cy);
        } else if (name == L"sizebox") {
            if (dui::parseRect(value.c_str(), &rc)) manager->SetSizeBox(rc);
        } else if (name == L"caption") {
            if (dui::parseRect(value.c_str(), &rc)) manager->SetCaptionRect(rc);
        } else if (name == L"roundcorner") {
            if (dui::parseSize(value.c_str(), &size)) manager->SetRoundCorner(size.cx, size.cy);
        } else if (name == L"mininfo") {
            if (dui::parseSize(value.c_str(), &size)) manager->SetMinInfo(size.cx, size.cy);
        } else if (name == L"maxinfo") {
            if (dui::parseSize(value.c_str(), &size)) manager->SetMaxInfo(size.cx, size.cy);
        } else if (name == L"showshadow") {
            manager->SetShowShadow(dui::parseBool(value.c_str()));
        } else if (name == L"alpha") {
            if (dui::parseInt(value.c_str(), &n)) manager->SetTransparent(n);
        }
    }
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager,
                                   CControlUI* pParent) {
    if (!m_document) return fail(L"no skin was read", L"");
    const TiXmlElement* root = m_document->RootElement();
    if (root == nullptr) return fail(L"the skin holds no element", L"");
    const std::wstring rootName = wide(root->Value());

    // A root other than Window is itself the control to build; such a skin has no place for Font
    // or Default blocks.
    const TiXmlElement* controlElement = root;
    if (rootName == L"Window") {
        if (pManager) applyWindowElement(root, pManager);
        controlElement = nullptr;
        int nextFontIndex = 0;
        // The loop runs on after the control element is found, so Font and Default blocks written
        // below it still reach the manager before buildControl needs them.
        for (const TiXmlElement* child = root->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            const std::wstring name = wide(child->Value());
            if (name == L"Font") {
                // Without an id attribute, a font takes the position of its block, counted from 0.
                // Three blocks of which only the second has an id, 5, get 0, 5 and 2.
                int id = nextFontIndex, size = 12;
                std::wstring face;
                bool bold = false, italic = false, underline = false, isDefault = false;
                for (const TiXmlAttribute* a = child->FirstAttribute(); a; a = a->Next()) {
                    const std::wstring an = wide(a->Name());
                    const std::wstring av = wide(a->Value());
                    if (an == L"id")
                        dui::parseInt(av.c_str(), &id);
                    else if (an == L"name")
                        face = av;
                    else if (an == L"size")
                        dui::parseInt(av.c_str(), &size);
                    else if (an == L"bold")
                        bold = dui::parseBool(av.c_str());
                    else if (an == L"italic")
                        italic = dui::parseBool(av.c_str());
                    else if (an == L"underline")
                        underline = dui::parseBool(av.c_str());
                    else if (an == L"default")
                        isDefault = dui::parseBool(av.c_str());
                }
                ++nextFontIndex;
                // Underline is passed before italic here; all of these flags are bool, so swapped
                // arguments would still compile.
                if (pManager) pManager->AddFont(id, face.c_str(), size, bold, underline, italic, isDefault);
            } else if (name == L"Default") {
                const char* element = child->Attribute("name");
                const char* value = child->Attribute("value");
                // Needs both attributes and a manager, which keeps the list until buildControl
                // applies it to elements of that name.
                if (pManager && element && value)
                    pManager->AddDefaultAttributeList(wide(element).c_str(), wide(value).c_str());
            } else if (name == L"Image") {
                // Pictures are found by their names when drawn; nothing to keep.
            } else if (controlElement == nullptr) {
                // The first element that is no Font, Default or Image block becomes the root
                // control; later ones are ignored.
                controlElement = child;
            }
        }
        if (controlElement == nullptr) return fail(L"the window holds no control", L"");
    }

    // Tells a failure from an element that was merely left out: buildControl may return a partly
    // built control when it fails, and null when nothing went wrong.
    bool failed = false;
    CControlUI* control = buildControl(controlElement, pCallback, pManager, &failed);
    if (failed) {
        delete control;
        return nullptr;
    }
    // This null sets no error, while the other null returns of this method come with one.
    if (control == nullptr) return nullptr;  // the callback skipped the root
    // After a successful Add the control belongs to the parent's tree and the returned pointer
    // only refers to it. If the parent refuses it, it is still the builder's to delete.
    if (pParent) {
        auto* container = static_cast<IContainerUI*>(pParent->GetInterface(_T("IContainer")));
        if (container == nullptr || !container->Add(control)) {
            delete control;
            return fail(L"the parent is no container", L"");
        }
    }
    return control;
}

// Builds one element and, by recursion, its children. The order matters: manager first, then the
// default attributes, then the element's own, which thus override the defaults, and the children
// last. On failure *failed is set and the unfinished control is returned for the caller to delete.
CControlUI* CDialogBuilder::buildControl(const TiXmlElement* element, IDialogBuilderCallback* callback,
                                         CPaintManagerUI* manager, bool* failed) {
    const std::wstring name = wide(element->Value());
    CControlUI* control = createKnown(name);
    // The callback is asked only when the table yields no control, so it cannot replace a
    // registered name.
    if (control == nullptr && callback) control = callback->CreateControl(name.c_str());
    if (control == nullptr) return nullptr;  // unknown: the whole element is left out

    if (manager) {
        // Joined without initialisation and without a parent, since the control has no attributes
        // yet and is not in a container.
        control->SetManager(manager, nullptr, false);
        if (LPCTSTR defaults = manager->GetDefaultAttributeList(name.c_str()))
            control->ApplyAttributeList(defaults);
    }
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
        const std::wstring attribute = wide(a->Name());
        const std::wstring value = wide(a->Value());
        int font;
        // A font number that the manager does not know fails the whole skin: font="3" with only
        // fonts 0 and 1 defined stops the build. Values that are no integer go on to SetAttribute,
        // and fonts named in a default list are not checked here.
        if (manager && (attribute == L"font" || attribute == L"itemfont") &&
            dui::parseInt(value.c_str(), &font) && !manager->IsFontDefined(font)) {
            CDuiString reason, location;
            reason.Format(L"font %d of <%ls> is not defined by a Font block", font, name.c_str());
            location.Format(L"line %d", element->Row());
            fail(reason, location);
            *failed = true;
            return control;
        }
        control->SetAttribute(attribute.c_str(), value.c_str());
    }
    // GetInterface returns an untyped pointer, so a class answering to "IContainer" must return
    // exactly its IContainerUI part; the cast cannot adjust the address. Child elements of a
    // control that is no container are not built.
    auto* container = static_cast<IContainerUI*>(control->GetInterface(_T("IContainer")));
    if (container) {
        for (const TiXmlElement* child = element->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            CControlUI* c = buildControl(child, callback, manager, failed);
            // Tested before c is used, because c may be an unfinished child that no container
            // holds yet. Each level deletes its own and returns, so the first error ends the whole
            // build.
            if (*failed) {
                delete c;
                return control;
            }
            // A child is added only when its own subtree is complete. A null c is an element left
            // out, and its siblings are still built; a child that the container refuses is deleted
            // without failing the skin.
            if (c && !container->Add(c)) delete c;
        }
    }
    return control;
}

}  // namespace DuiLib
