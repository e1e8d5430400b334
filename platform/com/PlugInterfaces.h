#pragma once
// The interfaces between the plug-ins and the programs that load them, in one place for both
// sides: the file manager's menu extensions, the office programs' add-in connection and ribbon,
// the three office programs' applications and documents, the mail program's application,
// inspectors, mail items, user properties and form regions, and the forms of a form region.
//
// The ids of the event interfaces and of Word's application are the ones those programs use;
// the others are this system's own, chosen here once.
#include "platform/com/ConnectionPoints.h"
#include "platform/com/DataObject.h"
#include "platform/com/OleAuto.h"
#include "platform/messages/WindowTypes.h"
#include "platform/registry/Registry.h"

// ---------------------------------------------------------------------------------------------
// File manager: menu extensions of files and folders
// ---------------------------------------------------------------------------------------------

struct ITEMIDLIST;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

struct IShellExtInit : IUnknown {
    // pidlFolder: the folder of a background menu (null for the menu of selected items);
    // pdtobj: the selection as CF_HDROP; hkeyProgID: the class key of the items.
    virtual HRESULT Initialize(PCIDLIST_ABSOLUTE pidlFolder, IDataObject* pdtobj, HKEY hkeyProgID) = 0;
};

// The verb of a command: a string, or an offset from the first command id given as a pointer
// whose high word is 0 (MAKEINTRESOURCEA).
struct CMINVOKECOMMANDINFO {
    DWORD cbSize;
    DWORD fMask;
    HWND hwnd;
    LPCSTR lpVerb;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    DWORD dwHotKey;
    HANDLE hIcon;
};
typedef CMINVOKECOMMANDINFO* LPCMINVOKECOMMANDINFO;

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define MAKE_HRESULT(sev, fac, code) \
    (static_cast<HRESULT>((static_cast<uint32_t>(sev) << 31) | (static_cast<uint32_t>(fac) << 16) | static_cast<uint32_t>(code)))
#define SEVERITY_SUCCESS 0
#define FACILITY_NULL 0

#define CMF_NORMAL 0x00000000u
#define CMF_DEFAULTONLY 0x00000001u
#define CMF_VERBSONLY 0x00000002u
#define CMF_EXPLORE 0x00000004u
#define CMF_NOVERBS 0x00000008u
#define CMF_CANRENAME 0x00000010u
#define CMF_EXTENDEDVERBS 0x00000100u

#define GCS_VERBA 0x00000000u
#define GCS_HELPTEXTA 0x00000001u
#define GCS_VALIDATEA 0x00000002u
#define GCS_VERBW 0x00000004u
#define GCS_HELPTEXTW 0x00000005u
#define GCS_VALIDATEW 0x00000006u
#define GCS_UNICODE 0x00000004u

struct IContextMenu : IUnknown {
    // Inserts the extension's items at indexMenu with ids from idCmdFirst on; the number of ids
    // used comes back as a success code (MAKE_HRESULT(SEVERITY_SUCCESS, 0, n)).
    virtual HRESULT QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT uFlags) = 0;
    virtual HRESULT InvokeCommand(LPCMINVOKECOMMANDINFO pici) = 0;
    virtual HRESULT GetCommandString(UINT_PTR idCmd, UINT uType, UINT* pReserved, char* pszName, UINT cchMax) = 0;
};

// {000214E8-0000-0000-C000-000000000046}
constexpr IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {000214E4-0000-0000-C000-000000000046}
constexpr IID IID_IContextMenu = {0x000214E4, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ---------------------------------------------------------------------------------------------
// Office programs: add-ins and the ribbon
// ---------------------------------------------------------------------------------------------

enum ext_ConnectMode { ext_cm_AfterStartup = 0, ext_cm_Startup = 1, ext_cm_External = 2, ext_cm_CommandLine = 3 };
enum ext_DisconnectMode { ext_dm_HostShutdown = 0, ext_dm_UserClosed = 1 };

// What a program calls on an add-in it loads from its Addins keys.
struct _IDTExtensibility2 : IDispatch {
    virtual HRESULT OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst,
                                 SAFEARRAY** custom) = 0;
    virtual HRESULT OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) = 0;
    virtual HRESULT OnAddInsUpdate(SAFEARRAY** custom) = 0;
    virtual HRESULT OnStartupComplete(SAFEARRAY** custom) = 0;
    virtual HRESULT OnBeginShutdown(SAFEARRAY** custom) = 0;
};
// {B654850B-60FC-4E7B-839F-B76D6A145C11}
constexpr IID IID__IDTExtensibility2 = {0xB654850B, 0x60FC, 0x4E7B, {0x83, 0x9F, 0xB7, 0x6D, 0x6A, 0x14, 0x5C, 0x11}};

// The control a ribbon callback is about.
struct IRibbonControl : IDispatch {
    virtual HRESULT get_Id(BSTR* Id) = 0;
    virtual HRESULT get_Context(IDispatch** Context) = 0;
    virtual HRESULT get_Tag(BSTR* Tag) = 0;
};
// {28C7693A-4A87-4370-8F06-F0E301F7A2BA}
constexpr IID IID_IRibbonControl = {0x28C7693A, 0x4A87, 0x4370, {0x8F, 0x06, 0xF0, 0xE3, 0x01, 0xF7, 0xA2, 0xBA}};

// An add-in that adds to the ribbon: its customUI XML, whose callbacks (onAction, getLabel,
// getImage, getEnabled, getKeytip, getDescription) the program calls by name through the add-in's
// IDispatch: GetIDsOfNames of the name, then Invoke with the control first and, for the get
// callbacks, an out argument by reference (VT_BYREF | VT_BSTR, VT_BYREF | VT_BOOL,
// VT_BYREF | VT_DISPATCH for the IPictureDisp of an image).
struct IRibbonExtensibility : IDispatch {
    virtual HRESULT GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) = 0;
};
// {170A07AE-740E-47AD-A873-7DF1D585E1DC}
constexpr IID IID_IRibbonExtensibility = {
    0x170A07AE, 0x740E, 0x47AD, {0xA8, 0x73, 0x7D, 0xF1, 0xD5, 0x85, 0xE1, 0xDC}};

namespace Office {

enum MsoAppLanguageID {
    msoLanguageIDInstall = 1,
    msoLanguageIDUI = 2,
    msoLanguageIDHelp = 3,
    msoLanguageIDExeMode = 4,
    msoLanguageIDUIPrevious = 5,
};

struct LanguageSettings : IDispatch {
    virtual HRESULT get_LanguageID(MsoAppLanguageID Id, int* languageId) = 0;
};
// {83E3C08F-0EC9-4B4E-9E70-6C8BEFB6DA13}
constexpr IID IID_LanguageSettings = {0x83E3C08F, 0x0EC9, 0x4B4E, {0x9E, 0x70, 0x6C, 0x8B, 0xEF, 0xB6, 0xDA, 0x13}};

}  // namespace Office

// A document of one of the three office programs: Path is its folder ("" until it was saved),
// Name its file name.
struct OfficeDocument : IDispatch {
    virtual HRESULT get_Name(BSTR* Name) = 0;
    virtual HRESULT get_Path(BSTR* Path) = 0;
    virtual HRESULT get_FullName(BSTR* FullName) = 0;
    virtual HRESULT get_Saved(VARIANT_BOOL* Saved) = 0;
};

namespace Word {
struct _Document : OfficeDocument {};
struct _Application : IDispatch {
    virtual HRESULT get_Name(BSTR* Name) = 0;
    virtual HRESULT get_LanguageSettings(Office::LanguageSettings** settings) = 0;
    virtual HRESULT get_ActiveDocument(_Document** document) = 0;
};
// {00020970-0000-0000-C000-000000000046}
constexpr IID IID__Application = {0x00020970, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {A88EF4BA-820F-42AC-9511-564E62D964DA}
constexpr IID IID__Document = {0xA88EF4BA, 0x820F, 0x42AC, {0x95, 0x11, 0x56, 0x4E, 0x62, 0xD9, 0x64, 0xDA}};
// ApplicationEvents4 {00020A01-0000-0000-C000-000000000046}: DocumentBeforeClose(Doc, Cancel).
constexpr IID DIID_ApplicationEvents4 = {0x00020A01, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr DISPID DISPID_DocumentBeforeClose = 6;
}  // namespace Word

namespace Excel {
struct _Workbook : OfficeDocument {};
struct _Application : IDispatch {
    virtual HRESULT get_Name(BSTR* Name) = 0;
    virtual HRESULT get_LanguageSettings(Office::LanguageSettings** settings) = 0;
    virtual HRESULT get_ActiveWorkbook(_Workbook** workbook) = 0;
};
// {87FBDC1D-5D0B-42CA-854C-0449ECB09433}
constexpr IID IID__Application = {0x87FBDC1D, 0x5D0B, 0x42CA, {0x85, 0x4C, 0x04, 0x49, 0xEC, 0xB0, 0x94, 0x33}};
// {92E5F6C5-A794-4DA6-8FF9-2D03E399CF4F}
constexpr IID IID__Workbook = {0x92E5F6C5, 0xA794, 0x4DA6, {0x8F, 0xF9, 0x2D, 0x03, 0xE3, 0x99, 0xCF, 0x4F}};
// AppEvents {00024413-0000-0000-C000-000000000046}: WorkbookBeforeClose(Wb, Cancel).
constexpr IID DIID_AppEvents = {0x00024413, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr DISPID DISPID_WorkbookBeforeClose = 0x622;
}  // namespace Excel

namespace PowerPoint {
struct _Presentation : OfficeDocument {};
struct _Application : IDispatch {
    virtual HRESULT get_Name(BSTR* Name) = 0;
    virtual HRESULT get_LanguageSettings(Office::LanguageSettings** settings) = 0;
    virtual HRESULT get_ActivePresentation(_Presentation** presentation) = 0;
};
// {C4818A96-37A5-4CE1-95DD-587014B611B1}
constexpr IID IID__Application = {0xC4818A96, 0x37A5, 0x4CE1, {0x95, 0xDD, 0x58, 0x70, 0x14, 0xB6, 0x11, 0xB1}};
// {9CB224BA-5DBC-405B-A1A3-CCE13AD0E9AA}
constexpr IID IID__Presentation = {0x9CB224BA, 0x5DBC, 0x405B, {0xA1, 0xA3, 0xCC, 0xE1, 0x3A, 0xD0, 0xE9, 0xAA}};
// EApplication {914934C2-5A91-11CF-8700-00AA0060263B}: PresentationClose(Pres).
constexpr IID DIID_EApplication = {0x914934C2, 0x5A91, 0x11CF, {0x87, 0x00, 0x00, 0xAA, 0x00, 0x60, 0x26, 0x3B}};
constexpr DISPID DISPID_PresentationClose = 2004;
}  // namespace PowerPoint

// ---------------------------------------------------------------------------------------------
// Mail program
// ---------------------------------------------------------------------------------------------

namespace Outlook {

enum OlUserPropertyType { olOutlookInternal = 0, olText = 1, olNumber = 3, olDateTime = 5, olYesNo = 6 };
enum OlInspectorClose { olSave = 0, olDiscard = 1, olPromptForSave = 2 };
enum OlFormRegionMode { olFormRegionRead = 0, olFormRegionCompose = 1, olFormRegionPreview = 2 };
enum OlFormRegionSize { olFormRegionTypeSeparate = 0, olFormRegionTypeAdjoining = 1 };
enum OlFormRegionIcon { olFormRegionIconDefault = 1 };

struct _Inspector;

struct UserProperty : IDispatch {
    virtual HRESULT get_Name(BSTR* Name) = 0;
    virtual HRESULT get_Type(OlUserPropertyType* Type) = 0;
    virtual HRESULT get_Value(VARIANT* Value) = 0;
    virtual HRESULT put_Value(VARIANT Value) = 0;
};

// Find answers S_OK with a null property when none has the name (as the mail program does).
struct UserProperties : IDispatch {
    virtual HRESULT get_Count(LONG* Count) = 0;
    virtual HRESULT Item(VARIANT Index, UserProperty** property) = 0;
    virtual HRESULT Add(BSTR Name, OlUserPropertyType Type, VARIANT AddToFolderFields, VARIANT DisplayFormat,
                        UserProperty** property) = 0;
    virtual HRESULT Find(BSTR Name, VARIANT Custom, UserProperty** property) = 0;
    virtual HRESULT Remove(LONG Index) = 0;
};

struct Attachment : IDispatch {
    virtual HRESULT get_FileName(BSTR* FileName) = 0;
    virtual HRESULT get_PathName(BSTR* PathName) = 0;
};

// Item counts from 1.
struct Attachments : IDispatch {
    virtual HRESULT get_Count(LONG* Count) = 0;
    virtual HRESULT Item(VARIANT Index, Attachment** attachment) = 0;
    virtual HRESULT Add(VARIANT Source, VARIANT Type, VARIANT Position, VARIANT DisplayName,
                        Attachment** attachment) = 0;
};

// A mail: Saved is false while it has changes not saved, Sent is true for a sent or received
// mail. Send and Close first ask the item's sinks (ItemEvents_10 Send and Close, each with
// Cancel by reference); a sink that sets Cancel keeps the mail as it is and the call answers
// E_ABORT.
struct _MailItem : IDispatch {
    virtual HRESULT get_Subject(BSTR* Subject) = 0;
    virtual HRESULT put_Subject(BSTR Subject) = 0;
    virtual HRESULT get_To(BSTR* To) = 0;
    virtual HRESULT put_To(BSTR To) = 0;
    virtual HRESULT get_HTMLBody(BSTR* HTMLBody) = 0;
    virtual HRESULT put_HTMLBody(BSTR HTMLBody) = 0;
    virtual HRESULT get_MessageClass(BSTR* MessageClass) = 0;
    virtual HRESULT get_UserProperties(UserProperties** properties) = 0;
    virtual HRESULT get_Attachments(Attachments** attachments) = 0;
    virtual HRESULT get_Saved(VARIANT_BOOL* Saved) = 0;
    virtual HRESULT get_Sent(VARIANT_BOOL* Sent) = 0;
    virtual HRESULT Save() = 0;
    virtual HRESULT Send() = 0;
    virtual HRESULT Close(OlInspectorClose SaveMode) = 0;
};

struct _Inspector : IDispatch {
    virtual HRESULT get_CurrentItem(IDispatch** item) = 0;
    virtual HRESULT get_Caption(BSTR* Caption) = 0;
    virtual HRESULT Close(OlInspectorClose SaveMode) = 0;
};

// Item counts from 1.
struct _Inspectors : IDispatch {
    virtual HRESULT get_Count(LONG* Count) = 0;
    virtual HRESULT Item(VARIANT Index, _Inspector** inspector) = 0;
};

struct _Application : IDispatch {
    virtual HRESULT get_Name(BSTR* Name) = 0;
    virtual HRESULT get_LanguageSettings(Office::LanguageSettings** settings) = 0;
    virtual HRESULT get_Inspectors(_Inspectors** inspectors) = 0;
    // S_OK with a null inspector when no window is open.
    virtual HRESULT ActiveInspector(_Inspector** inspector) = 0;
};

// A form region shown in an inspector: Form is the region's form (MSForms::_UserForm).
struct _FormRegion : IDispatch {
    virtual HRESULT get_Inspector(_Inspector** inspector) = 0;
    virtual HRESULT get_Form(IDispatch** form) = 0;
    virtual HRESULT get_InternalName(BSTR* name) = 0;
    virtual HRESULT get_Item(IDispatch** item) = 0;
};

// What the mail program asks of the add-in that supplies a form region (the value "=<ProgID>" of
// the message class's FormRegions key names it).
struct _FormRegionStartup : IDispatch {
    virtual HRESULT GetFormRegionStorage(BSTR FormRegionName, IDispatch* Item, LONG LCID, OlFormRegionMode Mode,
                                         OlFormRegionSize Size, VARIANT* Storage) = 0;
    virtual HRESULT BeforeFormRegionShow(_FormRegion* FormRegion) = 0;
    virtual HRESULT GetFormRegionManifest(BSTR FormRegionName, LONG LCID, VARIANT* Manifest) = 0;
    virtual HRESULT GetFormRegionIcon(BSTR FormRegionName, LONG LCID, OlFormRegionIcon Icon, VARIANT* Result) = 0;
};

// {7B2324B8-FA8E-4BCD-B513-45A196D84460}
constexpr IID IID__Application = {0x7B2324B8, 0xFA8E, 0x4BCD, {0xB5, 0x13, 0x45, 0xA1, 0x96, 0xD8, 0x44, 0x60}};
// {E062AF01-D3AB-446C-829F-EE1DA0E408A6}
constexpr IID IID__Inspectors = {0xE062AF01, 0xD3AB, 0x446C, {0x82, 0x9F, 0xEE, 0x1D, 0xA0, 0xE4, 0x08, 0xA6}};
// {339446E0-AA0F-44FE-B062-A7DB9F805011}
constexpr IID IID__Inspector = {0x339446E0, 0xAA0F, 0x44FE, {0xB0, 0x62, 0xA7, 0xDB, 0x9F, 0x80, 0x50, 0x11}};
// {24CA2034-EAF1-4E04-AD16-45926DD04C1E}
constexpr IID IID__MailItem = {0x24CA2034, 0xEAF1, 0x4E04, {0xAD, 0x16, 0x45, 0x92, 0x6D, 0xD0, 0x4C, 0x1E}};
// {C2251ABC-DC63-4289-ACC1-99FAAAD99C16}
constexpr IID IID_UserProperties = {0xC2251ABC, 0xDC63, 0x4289, {0xAC, 0xC1, 0x99, 0xFA, 0xAA, 0xD9, 0x9C, 0x16}};
// {6F3416D4-DBA2-449D-B478-F07794CC2996}
constexpr IID IID_UserProperty = {0x6F3416D4, 0xDBA2, 0x449D, {0xB4, 0x78, 0xF0, 0x77, 0x94, 0xCC, 0x29, 0x96}};
// {5EA7ECDA-EB52-4023-B6A6-A3A86AD81B35}
constexpr IID IID_Attachments = {0x5EA7ECDA, 0xEB52, 0x4023, {0xB6, 0xA6, 0xA3, 0xA8, 0x6A, 0xD8, 0x1B, 0x35}};
// {28B21D9D-D95A-45E2-9FC6-E8CCD1F496F0}
constexpr IID IID_Attachment = {0x28B21D9D, 0xD95A, 0x45E2, {0x9F, 0xC6, 0xE8, 0xCC, 0xD1, 0xF4, 0x96, 0xF0}};
// {A4852814-3680-4A3C-BA57-2738833E6383}
constexpr IID IID__FormRegion = {0xA4852814, 0x3680, 0x4A3C, {0xBA, 0x57, 0x27, 0x38, 0x83, 0x3E, 0x63, 0x83}};
// {8DCFCEC0-5633-4578-B25C-E6358373891F}
constexpr IID IID__FormRegionStartup = {
    0x8DCFCEC0, 0x5633, 0x4578, {0xB2, 0x5C, 0xE6, 0x35, 0x83, 0x73, 0x89, 0x1F}};

// InspectorsEvents {00063079-0000-0000-C000-000000000046}: NewInspector(Inspector).
constexpr IID DIID_InspectorsEvents = {0x00063079, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr DISPID DISPID_NewInspector = 0xF001;
// InspectorEvents_10 {0006302A-0000-0000-C000-000000000046}: Close().
constexpr IID DIID_InspectorEvents_10 = {0x0006302A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr DISPID DISPID_InspectorClose = 0xF008;
// ItemEvents_10 {0006302B-0000-0000-C000-000000000046}: Close(Cancel), Send(Cancel).
constexpr IID DIID_ItemEvents_10 = {0x0006302B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr DISPID DISPID_ItemClose = 0xF004;
constexpr DISPID DISPID_ItemSend = 0xF005;
// FormRegionEvents {0006305B-0000-0000-C000-000000000046}: Close().
constexpr IID DIID_FormRegionEvents = {0x0006305B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr DISPID DISPID_FormRegionClose = 0xF004;

}  // namespace Outlook

// ---------------------------------------------------------------------------------------------
// Forms of a form region
// ---------------------------------------------------------------------------------------------

namespace MSForms {

// A control of a form; a frame is a real child window of the region.
struct IControl : IDispatch {
    virtual HRESULT get_Name(BSTR* Name) = 0;
    virtual HRESULT _GethWnd(HWND* hWnd) = 0;
};

struct Controls : IDispatch {
    virtual HRESULT get_Count(LONG* Count) = 0;
    // S_OK with the control, else E_INVALIDARG (no control of that name).
    virtual HRESULT _GetItemByName(BSTR Name, IControl** control) = 0;
};

struct _UserForm : IDispatch {
    virtual HRESULT get_Controls(Controls** controls) = 0;
};

// {B1AA82E5-BD28-4AE3-8EB5-F6C19E145B83}
constexpr IID IID__UserForm = {0xB1AA82E5, 0xBD28, 0x4AE3, {0x8E, 0xB5, 0xF6, 0xC1, 0x9E, 0x14, 0x5B, 0x83}};
// {35E40868-8FFC-4944-9226-088578527301}
constexpr IID IID_Controls = {0x35E40868, 0x8FFC, 0x4944, {0x92, 0x26, 0x08, 0x85, 0x78, 0x52, 0x73, 0x01}};
// {AD957FAA-4BFF-4B41-B46F-7B695EAD997B}
constexpr IID IID_IControl = {0xAD957FAA, 0x4BFF, 0x4B41, {0xB4, 0x6F, 0x7B, 0x69, 0x5E, 0xAD, 0x99, 0x7B}};

}  // namespace MSForms
