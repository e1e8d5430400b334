#pragma once
// What the office hosts and the mail host share: add-ins loaded from their keys and connected,
// their ribbon XML read, the ribbon's callbacks called by name through the add-in's IDispatch,
// and the controls a ribbon callback is told about.
//
// An add-in is a key HKCU\Software\Microsoft\Office\<program>\Addins\<ProgID> with LoadBehavior 3
// (load at start-up); the ProgID names its class. Ribbon XML is read as far as a host draws it:
// tabs (idMso or id), their groups (id, label) and the buttons in them, each attribute either a
// fixed value (label, enabled, ...) or the name of a callback (getLabel, getEnabled, ...).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/PlugInterfaces.h"
#include "platform/dui/Picture.h"
#include "tools/plughosts/HostObject.h"
#include "tools/plughosts/Protocol.h"

namespace plughosts {

class RibbonControlObject : public HostObject<IRibbonControl> {
public:
    RibbonControlObject(std::wstring id, IDispatch* context);
    HRESULT get_Id(BSTR* Id) override;
    HRESULT get_Context(IDispatch** Context) override;
    HRESULT get_Tag(BSTR* Tag) override;

private:
    ~RibbonControlObject() override;
    std::wstring id_;
    IDispatch* context_;
};

// The add-in object the host hands to OnConnection (AddInInst).
class AddInObject : public HostObject<IDispatch> {
public:
    AddInObject(std::wstring progId, std::wstring description);

private:
    std::wstring progId_;
    std::wstring description_;
};

struct RibbonButton {
    std::wstring tab;    // idMso or id of its tab
    std::wstring group;  // id of its group
    std::wstring groupLabel;
    std::wstring id;
    std::map<std::wstring, std::wstring> attributes;
    // As the host last evaluated them.
    std::wstring label;
    std::wstring description;
    std::wstring keytip;
    bool enabled = true;
    std::shared_ptr<const dui::Picture> image;
    HRESULT imageResult = S_OK;
    std::vector<std::wstring> called;  // callbacks called in the last evaluation, with their results
};

// The buttons of customUI XML; false for XML that cannot be read.
bool parseRibbon(const std::wstring& xml, std::vector<RibbonButton>& buttons);
// A callback by name: GetIDsOfNames, then Invoke with the control and, when out is given, the
// out argument by reference after it.
HRESULT callRibbon(IDispatch* addIn, const std::wstring& name, IRibbonControl* control, VARIANT* out);

struct LoadedAddIn {
    std::wstring progId;
    CLSID clsid{};
    _IDTExtensibility2* object = nullptr;
    AddInObject* instance = nullptr;
    HRESULT made = E_FAIL;
    HRESULT connected = E_FAIL;
    HRESULT customUi = E_FAIL;
    std::wstring ribbonXml;
    std::vector<RibbonButton> buttons;
};

class AddIns {
public:
    // program: the Office key's name (Word, Excel, PowerPoint, Outlook).
    explicit AddIns(std::wstring program) : program_(std::move(program)) {}
    ~AddIns();
    AddIns(const AddIns&) = delete;
    AddIns& operator=(const AddIns&) = delete;

    // Loads and connects every add-in of the program (or of the program named here), then reads
    // the ribbon of ribbonId and evaluates its buttons with context as the controls' context.
    Answer start(IDispatch* application, const std::wstring& ribbonId, IDispatch* context,
                 const std::wstring& program = std::wstring());
    // Evaluates every button again (as when the ribbon is built anew).
    void evaluate(IDispatch* context);
    // The button's onAction.
    HRESULT click(const std::wstring& buttonId, IDispatch* context, bool* found);
    // OnBeginShutdown, OnDisconnection and the release of every add-in.
    Answer stop();
    // The connected add-in of a ProgID (a form region's supplier), null when none.
    _IDTExtensibility2* find(const std::wstring& progId) const;

    const std::vector<LoadedAddIn>& loaded() const { return loaded_; }
    // The buttons of every add-in, in order, with the add-in's place.
    std::vector<std::pair<size_t, const RibbonButton*>> buttons() const;
    Answer describe(Answer answer) const;

private:
    void evaluate(LoadedAddIn& addIn, IDispatch* context);
    std::wstring program_;
    std::vector<LoadedAddIn> loaded_;
};

// "0x%08X" of an HRESULT.
std::string hrText(HRESULT hr);

}  // namespace plughosts
