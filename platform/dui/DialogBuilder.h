#pragma once
// CDialogBuilder: builds a control tree from skin XML (UTF-8, TinyXML).
//
// A window skin is <Window size caption sizebox mininfo maxinfo showshadow roundcorner> holding
// Font blocks (id, name, size, bold, italic, underline, default), Default blocks (name = element,
// value = its attributes) and one root control; a row skin is one control. Element names are the
// classes without "C" and "UI" (VerticalLayout, Button, ...); other names go unchanged to the
// callback's CreateControl, and a null answer skips the element with everything in it. For each
// control: the window's Default list for its element, then its attributes in document order
// through the virtual SetAttribute (unknown ones are ignored), then its children, then it is added
// to its parent; a control joining a manager is initialised (Init).
//
// A skin that is not well-formed, a file that cannot be read, a font id no Font block defined, or
// a skin without a control makes Create fail: it returns null, nothing is left behind, and the
// reason goes to the trace (Trace.h) and GetLastErrorMessage.
#include <memory>

#include "platform/Export.h"
#include "platform/dui/Control.h"
#include "platform/dui/DuiString.h"

class TiXmlDocument;
class TiXmlElement;

namespace DuiLib {

class CPaintManagerUI;

class ZPLAT_API IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

class ZPLAT_API CDialogBuilder {
public:
    CDialogBuilder();
    ~CDialogBuilder();
    CDialogBuilder(const CDialogBuilder&) = delete;
    CDialogBuilder& operator=(const CDialogBuilder&) = delete;

    // xml: the skin itself when it starts with "<", else its file: relative to the manager's skin
    // folder below the resource path (CPaintManagerUI::GetSkinFilePath), or absolute. type is not
    // used (skins are files or text here). With a parent (a container) the root joins it.
    CControlUI* Create(LPCTSTR xml, LPCTSTR type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                       CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
    // Builds once more from the skin read last (rows of one skin, say).
    CControlUI* Create(IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr,
                       CControlUI* pParent = nullptr);

    void GetLastErrorMessage(LPTSTR pstrMessage, size_t cchMax) const;
    void GetLastErrorLocation(LPTSTR pstrSource, size_t cchMax) const;

    // The element name of a control class of the library's other families, with the function that
    // makes one; the builder knows these besides its own.
    static void RegisterControl(LPCTSTR pstrElement, CControlUI* (*create)());

private:
    CControlUI* fail(const CDuiString& reason, const CDuiString& location);
    CControlUI* buildControl(const TiXmlElement* element, IDialogBuilderCallback* callback,
                             CPaintManagerUI* manager, bool* failed);
    void applyWindowElement(const TiXmlElement* window, CPaintManagerUI* manager);

    std::unique_ptr<TiXmlDocument> m_document;
    CDuiString m_sSource;
    CDuiString m_sError;
    CDuiString m_sErrorLocation;
};

}  // namespace DuiLib
