/*
 * Runs a tree of controls inside one window: messages come in, the control under the mouse or with
 * the focus gets them as events, and the tree is painted into a canvas that is then shown on the
 * window. MessageLoop asks the message filters first and paints windows when its queue is empty.
 * Handlers may remove controls or listeners at any moment, so lists are copied before they are
 * walked and pointers are compared again after calls. Removed controls wait in a list of the
 * thread until its outermost dispatch ends. Popups are kept per thread and see a press before the
 * controls do.
 */
#include "platform/dui/PaintManager.h"

#include <algorithm>
#include <cassert>
#include <cwchar>
#include <mutex>

#include "platform/clock/Clock.h"
#include "platform/dui/Edit.h"
#include "platform/dui/MessageLoopEnd.h"
#include "platform/dui/Picture.h"
#include "platform/dui/Shell.h"
#include "platform/dui/Surface.h"
#include "platform/dui/TextMetric.h"
#include "platform/fs/FileSystem.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "platform/process/Process.h"

namespace dui {
// Whether a button press in target is swallowed by the popups it leaves (below).
bool popupsSeePress(HWND target, POINT pt);

namespace {
// Written when MessageLoop ends. Being per thread, the loops of two threads do not overwrite each
// other's code.
thread_local int lastQuitCode = 0;
}  // namespace

int lastMessageLoopQuitCode() { return lastQuitCode; }
}  // namespace dui

namespace DuiLib {

namespace {

HINSTANCE s_instance = nullptr;

// Guards the observer, which one thread may replace while another sends a notification.
std::mutex observerLock;
// Allocated once and not freed, so it can still be used while other static objects are destroyed
// at exit. The same holds for the resource path and the list of managers below.
std::function<void(const TNotifyUI&)>& notifyObserver() {
    static auto* observer = new std::function<void(const TNotifyUI&)>();
    return *observer;
}
CDuiString& resourcePath() {
    static CDuiString* path = new CDuiString();
    return *path;
}

// Every manager with a window, so that messages and idle painting find theirs.
std::mutex managersLock;
// Hold managersLock while using the list. It does not own the managers: Init enters them and the
// destructor takes them out.
std::vector<CPaintManagerUI*>& managers() {
    static auto* all = new std::vector<CPaintManagerUI*>();
    return *all;
}

// Counts the dispatches now open on this thread, across its managers. Zero means that no handler
// is running and a control can be deleted at once.
thread_local int t_dispatchDepth = 0;
// Controls removed during a dispatch of this thread, owned by the list until collectDelayed
// deletes them. Created on first use.
thread_local std::vector<CControlUI*>* t_delayed = nullptr;

// One below the first control timer. Control ids count upwards from there, so they do not run into
// the hover timer.
constexpr UINT_PTR kHoverTimer = 0x00D0FFFF;
constexpr UINT_PTR kFirstControlTimer = 0x00D10000;
// In milliseconds, counted from the last mouse move.
constexpr UINT kHoverTime = 400;

// The halves are read as signed, since a mouse left of or above the window has negative
// coordinates: a low word of 0xFFFB is -5, not 65531.
POINT pointOf(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// A drive letter with its colon or a leading slash of either kind is enough.
bool isAbsolutePath(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':') return true;
    return !path.empty() && (path[0] == L'\\' || path[0] == L'/');
}

// Joins the parts of a Windows-form path again with "." and ".." applied.
std::wstring normalizePath(const std::wstring& path) {
    std::vector<std::wstring> parts;
    std::wstring part;
    std::wstring head;
    size_t i = 0;
    // The head is kept apart from the parts, so ".." cannot climb above it: "C:\a\..\..\b" gives
    // "C:\b". Without a head a leading ".." is kept, and "a\..\..\b" gives "..\b".
    if (path.size() >= 2 && path[1] == L':') {
        head = path.substr(0, 2) + L"\\";
        i = 2;
    } else if (!path.empty() && (path[0] == L'\\' || path[0] == L'/')) {
        head = L"\\";
    }
    // Runs one step past the end and treats that as a separator, so the last part is handled like
    // the others.
    for (; i <= path.size(); ++i) {
        const wchar_t c = i < path.size() ? path[i] : L'\\';
        if (c == L'\\' || c == L'/') {
            if (part == L"..") {
                if (!parts.empty() && parts.back() != L"..")
                    parts.pop_back();
                else if (head.empty())
                    parts.push_back(part);
            } else if (!part.empty() && part != L".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    std::wstring out = head;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += L'\\';
        out += parts[k];
    }
    return out;
}

// Changes the letters A to Z and leaves other characters as they are. Used for the keys of the
// image cache.
std::wstring lowered(const std::wstring& s) {
    std::wstring out = s;
    for (wchar_t& c : out)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return out;
}

// Returns null so that the search takes no control as its result and goes on; the real result is
// gathered in the vector behind data.
CControlUI* collect(CControlUI* control, LPVOID data) {
    static_cast<std::vector<CControlUI*>*>(data)->push_back(control);
    return nullptr;
}

// The list is a snapshot, which lets the caller change the manager's tables while walking it. A
// null root gives an empty list.
std::vector<CControlUI*> subtree(CControlUI* root) {
    std::vector<CControlUI*> all;
    if (root) root->FindControl(collect, &all, UIFIND_ALL);
    return all;
}

}  // namespace

// Counts nested dispatches of the thread; the outermost one frees what was removed meanwhile.
class CPaintManagerUI::DispatchScope {
public:
    DispatchScope() { ++t_dispatchDepth; }
    ~DispatchScope() {
        // The depth is back at 0 before the controls are freed, so a destructor that hands over
        // another control has it deleted at once.
        if (--t_dispatchDepth == 0) CPaintManagerUI::collectDelayed();
    }
};

void CPaintManagerUI::collectDelayed() {
    // The list is swapped out before the deletes, because a destructor may add to it while it
    // runs. The loop goes on until nothing new has come.
    while (t_delayed && !t_delayed->empty()) {
        std::vector<CControlUI*> batch;
        batch.swap(*t_delayed);
        for (CControlUI* c : batch) delete c;
    }
}

CPaintManagerUI::CPaintManagerUI() : m_nextTimerId(kFirstControlTimer) {
    // The DC draws into m_canvas, so controls that paint through the DC and code that uses the
    // canvas work on the same pixels.
    m_hDcPaint = dui::createCanvasDC(&m_canvas);
    const LOGFONTW standard = dui::defaultFont();
    m_DefaultFontInfo.hFont = CreateFontIndirectW(&standard);
    m_DefaultFontInfo.sFontName = standard.lfFaceName;
    m_DefaultFontInfo.iSize = dui::fontPixelSize(standard);
    m_DefaultFontInfo.bBold = m_DefaultFontInfo.bUnderline = m_DefaultFontInfo.bItalic = false;
    // Selects the font into the DC while it is measured, as GetTextMetricsW reports on the font
    // that is selected.
    dui::FontScope scope(m_hDcPaint, standard);
    GetTextMetricsW(m_hDcPaint, &m_DefaultFontInfo.tm);
}

CPaintManagerUI::~CPaintManagerUI() {
    {
        // Leaves the list first, so that message lookup and idle painting no longer find a manager
        // that is being taken apart.
        std::lock_guard<std::mutex> guard(managersLock);
        auto& all = managers();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    RemoveAllTimers();
    if (m_hwndTooltip && IsWindow(m_hwndTooltip)) DestroyWindow(m_hwndTooltip);
    if (m_pDragData) m_pDragData->Release();
    m_pDragData = nullptr;
    CControlUI* root = m_pRoot;
    // The pointers are cleared before the tree is deleted, since destructors of controls call back
    // into this manager and must not meet half-deleted controls there. Fonts and the DC go after
    // the tree for the same reason.
    m_pRoot = m_pFocus = m_pEventHover = m_pEventClick = m_pToolTipControl = nullptr;
    delete root;
    for (auto& entry : m_aCustomFonts) DeleteObject(reinterpret_cast<HGDIOBJ>(entry.second.hFont));
    if (m_DefaultFontInfo.hFont) DeleteObject(reinterpret_cast<HGDIOBJ>(m_DefaultFontInfo.hFont));
    DeleteDC(m_hDcPaint);
}

// ---- the process ----

void CPaintManagerUI::SetInstance(HINSTANCE hInst) { s_instance = hInst; }
HINSTANCE CPaintManagerUI::GetInstance() { return s_instance; }

CDuiString CPaintManagerUI::GetInstancePath() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof path / sizeof path[0]));
    std::wstring p(path, n);
    // Keeps the trailing separator, so a file name can be appended directly: "C:\app\tool.exe"
    // gives "C:\app\". A name without a separator gives an empty path.
    const size_t slash = p.find_last_of(L"\\/");
    return CDuiString(slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1));
}

void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
    // The path ends in a separator unless it is empty, because GetSkinFilePath simply strings the
    // pieces together.
    CDuiString& path = resourcePath();
    path = pStrPath;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != L'\\' && path[path.GetLength() - 1] != L'/')
        path += L'\\';
}

const CDuiString& CPaintManagerUI::GetResourcePath() { return resourcePath(); }

void CPaintManagerUI::MessageLoop() {
    MSG msg;
    for (;;) {
        // Painting waits until the queue is empty, so a burst of input or invalidations costs one
        // paint. It must come before GetMessageW, which blocks and would leave a changed window
        // unpainted until the next message.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) PaintPendingWindows();
        const BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0 || r == -1) {
            // GetMessageW returns 0 for WM_QUIT and -1 on failure; in the second case msg holds no
            // exit code.
            dui::lastQuitCode = r == 0 ? static_cast<int>(msg.wParam) : 0;
            break;
        }
        // A message that a filter has consumed is neither translated nor dispatched to its window.
        if (!CPaintManagerUI::TranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

bool CPaintManagerUI::TranslateMessage(const LPMSG pMsg) {
    if (pMsg == nullptr) return false;
    // Climbs from the target to its parents, so a message for a native child, such as an edit,
    // reaches the filters of the window around it. The nearest manager decides alone; those
    // further up are not asked.
    for (HWND target = pMsg->hwnd; target != nullptr; target = ::GetParent(target)) {
        CPaintManagerUI* manager = nullptr;
        {
            std::lock_guard<std::mutex> guard(managersLock);
            for (CPaintManagerUI* m : managers())
                if (m->m_hWndPaint == target) manager = m;
        }
        if (manager) {
            LRESULT lRes = 0;
            // The lock is already released here, because a filter may create or destroy managers,
            // and both take it.
            return manager->PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes);
        }
    }
    return false;
}

void CPaintManagerUI::PaintPendingWindows() {
    std::vector<CPaintManagerUI*> mine;
    {
        // Windows are collected under the lock but painted after it is released, as painting runs
        // code of controls that may need the lock. Windows of other threads are left to the loops
        // of those threads.
        std::lock_guard<std::mutex> guard(managersLock);
        const DWORD self = GetCurrentThreadId();
        for (CPaintManagerUI* m : managers())
            if (m->m_hWndPaint && GetWindowThreadProcessId(m->m_hWndPaint, nullptr) == self &&
                m->m_bPaintNeeded)
                mine.push_back(m);
    }
    for (CPaintManagerUI* m : mine) {
        // A window painted before may have gone with an earlier one.
        bool stillThere;
        {
            std::lock_guard<std::mutex> guard(managersLock);
            // The pointer is only compared, not followed, so a manager that has been destroyed
            // meanwhile does no harm.
            stillThere = std::find(managers().begin(), managers().end(), m) != managers().end();
        }
        if (stillThere) m->Paint();
    }
}

void CPaintManagerUI::Term() {
    // Inside a dispatch the removed controls may still be on the call stack; they are left to the
    // outermost scope.
    if (t_dispatchDepth == 0) collectDelayed();
    resourcePath().Empty();
}

// ---- the window ----

void CPaintManagerUI::Init(HWND hWnd, LPCTSTR pstrName) {
    // May be called again for another window. The manager is listed once, but canvas size and
    // surface are set anew.
    m_hWndPaint = hWnd;
    m_sName = pstrName;
    RECT client{};
    if (GetClientRect(hWnd, &client)) m_canvas.resize(SIZE{client.right, client.bottom});
    // Every window of the library has a surface of its own; a child's is shown inside its
    // parent's on the screen (x11), not in the parent's picture.
    m_surface.reset();
    // The old surface is released above before the new one is created, so two never exist for this
    // manager at a time. A null window leaves it without one, and Paint then draws into the canvas
    // alone.
    if (hWnd) m_surface = dui::WindowSurface::create(hWnd);
    std::lock_guard<std::mutex> guard(managersLock);
    auto& all = managers();
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

HWND CPaintManagerUI::GetPaintWindow() const { return m_hWndPaint; }
LPCTSTR CPaintManagerUI::GetName() const { return m_sName; }
HDC CPaintManagerUI::GetPaintDC() const { return m_hDcPaint; }
dui::Canvas& CPaintManagerUI::GetCanvas() { return m_canvas; }
dui::WindowSurface* CPaintManagerUI::GetSurface() const { return m_surface.get(); }
POINT CPaintManagerUI::GetMousePos() const { return m_ptLastMousePos; }

SIZE CPaintManagerUI::GetClientSize() const {
    // The rectangle starts at zero, so a manager without a window reports an empty size.
    RECT client{};
    if (m_hWndPaint) GetClientRect(m_hWndPaint, &client);
    return SIZE{client.right - client.left, client.bottom - client.top};
}

SIZE CPaintManagerUI::GetInitSize() { return m_szInitWindowSize; }
void CPaintManagerUI::SetInitSize(int cx, int cy) {
    // Negative sizes become 0. The window follows only while no root is attached; afterwards the
    // call just stores the size.
    m_szInitWindowSize = SIZE{std::max(0, cx), std::max(0, cy)};
    // A skin built into a window that exists gives that window its size.
    if (m_pRoot == nullptr && m_hWndPaint != nullptr && IsWindow(m_hWndPaint))
        SetWindowPos(m_hWndPaint, nullptr, 0, 0, m_szInitWindowSize.cx, m_szInitWindowSize.cy,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}
RECT& CPaintManagerUI::GetSizeBox() { return m_rcSizeBox; }
void CPaintManagerUI::SetSizeBox(RECT& rcSizeBox) { m_rcSizeBox = rcSizeBox; }
RECT& CPaintManagerUI::GetCaptionRect() { return m_rcCaption; }
void CPaintManagerUI::SetCaptionRect(RECT& rcCaption) { m_rcCaption = rcCaption; }
SIZE CPaintManagerUI::GetRoundCorner() const { return m_szRoundCorner; }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMinInfo() const { return m_szMinWindow; }
void CPaintManagerUI::SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{std::max(0, cx), std::max(0, cy)}; }
SIZE CPaintManagerUI::GetMaxInfo() const { return m_szMaxWindow; }
void CPaintManagerUI::SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{std::max(0, cx), std::max(0, cy)}; }
int CPaintManagerUI::GetTransparent() const { return m_nOpacity; }
// Clamped to the range of a byte: 300 is stored as 255 and -5 as 0.
void CPaintManagerUI::SetTransparent(int nOpacity) { m_nOpacity = std::max(0, std::min(nOpacity, 255)); }
bool CPaintManagerUI::IsShowShadow() const { return m_bShowShadow; }
void CPaintManagerUI::SetShowShadow(bool bShow) { m_bShowShadow = bShow; }
bool CPaintManagerUI::IsBackgroundTransparent() const { return m_bBackgroundTransparent; }
void CPaintManagerUI::SetBackgroundTransparent(bool bTransparent) { m_bBackgroundTransparent = bTransparent; }

void CPaintManagerUI::SetSkinFolder(LPCTSTR pstrFolder) {
    // Ends in a separator unless empty, for the same joining as the resource path.
    m_sSkinFolder = pstrFolder;
    if (!m_sSkinFolder.IsEmpty() && m_sSkinFolder[m_sSkinFolder.GetLength() - 1] != L'\\' &&
        m_sSkinFolder[m_sSkinFolder.GetLength() - 1] != L'/')
        m_sSkinFolder += L'\\';
}

const CDuiString& CPaintManagerUI::GetSkinFolder() const { return m_sSkinFolder; }

CDuiString CPaintManagerUI::GetSkinFilePath(LPCTSTR pstrFile) const {
    // A path that stands by itself wins over the folders: first an absolute file, then an absolute
    // skin folder, then the resource path with both behind it. With "C:\app\", "skin\" and
    // "..\img\a.png" the result is "C:\app\img\a.png".
    if (pstrFile == nullptr) return CDuiString();
    const std::wstring file = pstrFile;
    if (isAbsolutePath(file)) return CDuiString(normalizePath(file));
    // A skin folder of its own (a plug-in's, in a host process that has no resource path of
    // the program's) stands without the resource path.
    if (isAbsolutePath(m_sSkinFolder.str())) return CDuiString(normalizePath(m_sSkinFolder.str() + file));
    return CDuiString(normalizePath(GetResourcePath().str() + m_sSkinFolder.str() + file));
}

// ---- the tree ----

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
    if (pControl == nullptr) return false;
    // The old focus is told while its tree is still attached and its manager known.
    SetFocus(nullptr);
    m_pEventHover = m_pEventClick = nullptr;
    if (m_pRoot && m_pRoot != pControl) {
        CControlUI* old = m_pRoot;
        // The manager forgets names, timers and pointers into the old tree before the tree loses
        // its manager. The delete may have to wait, since the call can come from a handler of one
        // of its controls.
        ReapObjects(old);
        old->SetManager(nullptr, nullptr, false);
        AddDelayedCleanup(old);
    }
    m_pRoot = pControl;
    m_bUpdateNeeded = true;
    m_bPaintNeeded = true;
    return InitControls(pControl);
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
    if (pControl == nullptr) return false;
    // Without a given parent the control keeps the one it has, so a subtree that is already linked
    // can be initialised again.
    pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
    return true;
}

// Enters a named control once. The position in the name table is stored with the control, so that
// forgetControl can erase exactly this entry even when other controls bear the same name.
void CPaintManagerUI::registerName(CControlUI* c) {
    const CDuiString name = c->GetName();
    if (name.IsEmpty() || m_mRegisteredNames.count(c)) return;
    m_mRegisteredNames.emplace(c, m_mNameHash.emplace(name.str(), c));
}

// Drops what the manager knows of one control: pointers, timers, name, post-paint entry and group
// membership. It sends the control no event, because it may be running from the control's
// destructor. A pointer to a control added to the manager must be cleared here as well.
void CPaintManagerUI::forgetControl(CControlUI* c) {
    if (m_pFocus == c) m_pFocus = nullptr;
    if (m_pDragTarget == c) m_pDragTarget = nullptr;
    if (m_pEventHover == c) m_pEventHover = nullptr;
    if (m_pEventClick == c) m_pEventClick = nullptr;
    if (m_pToolTipControl == c) hideToolTip();
    KillTimer(c);
    auto known = m_mRegisteredNames.find(c);
    if (known != m_mRegisteredNames.end()) {
        m_mNameHash.erase(known->second);
        m_mRegisteredNames.erase(known);
    }
    m_aPostPaintControls.erase(std::remove(m_aPostPaintControls.begin(), m_aPostPaintControls.end(), c),
                               m_aPostPaintControls.end());
    for (auto& group : m_mOptionGroup) {
        const int at = group.second->Find(c);
        // A group left empty here stays in the table; RemoveOptionGroup is the one that erases
        // empty groups.
        if (at >= 0) group.second->Remove(at);
    }
}

void CPaintManagerUI::ControlDeleted(CControlUI* pControl) {
    ReapObjects(pControl);
    // A root deleted from outside must be dropped, or the destructor would delete it a second
    // time.
    if (m_pRoot == pControl) m_pRoot = nullptr;
}

void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
    if (pControl == nullptr) return;
    for (CControlUI* c : subtree(pControl)) forgetControl(c);
    // Clears the control itself whether or not the search listed it; forgetting a control twice
    // changes nothing.
    forgetControl(pControl);
}

CControlUI* CPaintManagerUI::GetRoot() const { return m_pRoot; }

namespace {
// Takes whatever control the search offers, so the flags alone choose the result.
CControlUI* acceptAny(CControlUI* control, LPVOID) { return control; }
}  // namespace

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    if (!m_pRoot) return nullptr;
    // Looks at visible controls under the point and takes the topmost first, so where controls
    // overlap the one drawn above gets the mouse.
    return m_pRoot->FindControl(acceptAny, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
    if (pstrName == nullptr) return nullptr;
    // Looks in the table of registered names. FindSubControlByName walks the tree instead, which
    // is slower but can be limited to one branch.
    auto it = m_mNameHash.find(pstrName);
    return it == m_mNameHash.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
    CControlUI* root = pParent ? pParent : m_pRoot;
    if (!root) return nullptr;
    return root->FindControl(acceptAny, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
    if (pstrName == nullptr) return nullptr;
    // A null parent means the whole tree.
    for (CControlUI* c : subtree(pParent ? pParent : m_pRoot))
        if (c->GetName() == pstrName) return c;
    return nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex) {
    if (pstrClass == nullptr) return nullptr;
    int seen = 0;
    for (CControlUI* c : subtree(pParent ? pParent : m_pRoot)) {
        // Compares the exact class name, so controls of a derived class with a name of its own do
        // not count.
        if (std::wcscmp(c->GetClass(), pstrClass) != 0) continue;
        // The index counts matches from 0: with 2 the first two matches are passed over and the
        // third is returned.
        if (seen++ == iIndex) return c;
    }
    return nullptr;
}

CStdPtrArray* CPaintManagerUI::FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass) {
    // The array belongs to the manager and is replaced by the next call, so a caller must not free
    // it or keep it. An unknown class gives an empty array, not null.
    m_foundByClass = std::make_unique<CStdPtrArray>();
    if (pstrClass == nullptr) return m_foundByClass.get();
    for (CControlUI* c : subtree(pParent ? pParent : m_pRoot))
        if (std::wcscmp(c->GetClass(), pstrClass) == 0) m_foundByClass->Add(c);
    return m_foundByClass.get();
}

// Takes ownership of the control. Outside a dispatch it is gone when the call returns; inside one
// it lives until the outermost scope ends. The list is not checked for duplicates, so hand a
// control over once.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
    if (pControl == nullptr) return;
    if (t_dispatchDepth == 0) {
        delete pControl;
        return;
    }
    if (!t_delayed) t_delayed = new std::vector<CControlUI*>();
    t_delayed->push_back(pControl);
}

// True for a dispatch of any manager on the calling thread, not just this one.
bool CPaintManagerUI::IsDispatching() const { return t_dispatchDepth > 0; }

bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
    if (pStrGroupName == nullptr || pControl == nullptr) return false;
    // The group is created by its first member. A control that is already in it is refused, so it
    // is listed once.
    auto& group = m_mOptionGroup[pStrGroupName];
    if (!group) group = std::make_unique<CStdPtrArray>();
    if (group->Find(pControl) >= 0) return false;
    group->Add(pControl);
    return true;
}

// The array stays the manager's and is gone once RemoveOptionGroup takes out the last member.
CStdPtrArray* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName) {
    if (pStrGroupName == nullptr) return nullptr;
    auto it = m_mOptionGroup.find(pStrGroupName);
    return it == m_mOptionGroup.end() ? nullptr : it->second.get();
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
    CStdPtrArray* group = GetOptionGroup(pStrGroupName);
    if (!group) return;
    const int at = group->Find(pControl);
    if (at >= 0) group->Remove(at);
    // Erasing the group frees the array, so pointers from GetOptionGroup end here.
    if (group->IsEmpty()) m_mOptionGroup.erase(pStrGroupName);
}

void CPaintManagerUI::RemoveAllOptionGroups() { m_mOptionGroup.clear(); }

// ---- fonts and default attributes ----

HFONT CPaintManagerUI::AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline,
                               bool bItalic, bool bDefault) {
    LOGFONTW lf = dui::defaultFont();
    if (pStrFontName && *pStrFontName) {
        // Copies one character less than the field holds and closes it by hand, because wcsncpy
        // writes no terminator when the name fills the space.
        std::wcsncpy(lf.lfFaceName, pStrFontName, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = L'\0';
    }
    // A negative height asks GDI for the size of the characters without the internal leading: size
    // 12 becomes -12. The clamp keeps 0 out, which would mean a default height.
    lf.lfHeight = -std::max(1, std::min(nSize, 4096));
    lf.lfWeight = bBold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = bUnderline ? 1 : 0;
    lf.lfItalic = bItalic ? 1 : 0;
    HFONT hFont = CreateFontIndirectW(&lf);
    TFontInfo info{};
    info.hFont = hFont;
    info.sFontName = lf.lfFaceName;
    info.iSize = dui::fontPixelSize(lf);
    info.bBold = bBold;
    info.bUnderline = bUnderline;
    info.bItalic = bItalic;
    {
        dui::FontScope scope(m_hDcPaint, lf);
        GetTextMetricsW(m_hDcPaint, &info.tm);
    }
    auto it = m_aCustomFonts.find(id);
    if (it != m_aCustomFonts.end()) {
        // An id used again replaces its font, and handles that GetFont gave out for it are dead
        // from here on.
        DeleteObject(reinterpret_cast<HGDIOBJ>(it->second.hFont));
        it->second = info;
    } else {
        m_aCustomFonts.emplace(id, info);
    }
    // The default gets a font object of its own instead of sharing hFont, since the two are
    // deleted separately.
    if (bDefault) SetDefaultFont(pStrFontName, nSize, bBold, bUnderline, bItalic);
    return hFont;
}

HFONT CPaintManagerUI::GetFont(int id) { return GetFontInfo(id)->hFont; }

// An unknown id gives the default font, so the result is not null. The pointer leads into the
// manager's own data and is not to be freed.
TFontInfo* CPaintManagerUI::GetFontInfo(int id) {
    auto it = m_aCustomFonts.find(id);
    return it == m_aCustomFonts.end() ? &m_DefaultFontInfo : &it->second;
}

TFontInfo* CPaintManagerUI::GetFontInfo(HFONT hFont) {
    for (auto& entry : m_aCustomFonts)
        if (entry.second.hFont == hFont) return &entry.second;
    // A handle that is not in the table is described by the default font.
    return &m_DefaultFontInfo;
}

bool CPaintManagerUI::IsFontDefined(int id) const { return m_aCustomFonts.count(id) != 0; }

TFontInfo* CPaintManagerUI::GetDefaultFontInfo() { return &m_DefaultFontInfo; }

void CPaintManagerUI::SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline,
                                     bool bItalic) {
    LOGFONTW lf = dui::defaultFont();
    if (pStrFontName && *pStrFontName) {
        std::wcsncpy(lf.lfFaceName, pStrFontName, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = L'\0';
    }
    lf.lfHeight = -std::max(1, std::min(nSize, 4096));
    lf.lfWeight = bBold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = bUnderline ? 1 : 0;
    lf.lfItalic = bItalic ? 1 : 0;
    // The old handle dies here, so the default font has to be fetched anew rather than kept by its
    // users.
    if (m_DefaultFontInfo.hFont) DeleteObject(reinterpret_cast<HGDIOBJ>(m_DefaultFontInfo.hFont));
    m_DefaultFontInfo.hFont = CreateFontIndirectW(&lf);
    m_DefaultFontInfo.sFontName = lf.lfFaceName;
    m_DefaultFontInfo.iSize = dui::fontPixelSize(lf);
    m_DefaultFontInfo.bBold = bBold;
    m_DefaultFontInfo.bUnderline = bUnderline;
    m_DefaultFontInfo.bItalic = bItalic;
    dui::FontScope scope(m_hDcPaint, lf);
    GetTextMetricsW(m_hDcPaint, &m_DefaultFontInfo.tm);
}

LOGFONTW CPaintManagerUI::GetFontDescription(int id) {
    LOGFONTW lf;
    // Falls back to the standard font when the handle has no description.
    if (dui::fontDescription(GetFontInfo(id)->hFont, &lf)) return lf;
    return dui::defaultFont();
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList) {
    if (pStrControlName == nullptr) return;
    // A second list for the same control name replaces the first.
    m_DefaultAttrHash[pStrControlName] = pStrControlAttrList;
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR pStrControlName) const {
    if (pStrControlName == nullptr) return nullptr;
    auto it = m_DefaultAttrHash.find(pStrControlName);
    // Points into the stored string and holds until that entry is replaced or removed. Null means
    // that there is no list.
    return it == m_DefaultAttrHash.end() ? nullptr : it->second.GetData();
}

bool CPaintManagerUI::RemoveDefaultAttributeList(LPCTSTR pStrControlName) {
    return pStrControlName != nullptr && m_DefaultAttrHash.erase(pStrControlName) > 0;
}

// ---- images ----

const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap) {
    const CDuiString path = GetSkinFilePath(bitmap ? bitmap : L"");
    // The key ignores the case of A to Z, so "Btn.png" and "btn.png" share an entry, while the
    // file is loaded under the path as it was written.
    const std::wstring key = lowered(path.str());
    auto it = m_mImageHash.find(key);
    if (it != m_mImageHash.end()) return &it->second;
    TImageInfo info{};
    info.sResolvedPath = path;
    // Missing and undecodable pictures alike draw nothing (the picture loader traces them once).
    const std::shared_ptr<const dui::Picture> picture = dui::loadPicture(path.str());
    // Failures are cached too: a file that appears later is not noticed until RemoveImage or
    // RemoveAllImages drops the entry.
    info.bExists = picture != nullptr;
    info.nX = picture ? picture->width : 0;
    info.nY = picture ? picture->height : 0;
    // The pointer leads into the cache and dies with the entry.
    return &m_mImageHash.emplace(key, info).first->second;
}

void CPaintManagerUI::RemoveImage(LPCTSTR bitmap) {
    // The key is built as in GetImageEx, so it depends on the resource path and skin folder in
    // force now.
    m_mImageHash.erase(lowered(GetSkinFilePath(bitmap ? bitmap : L"").str()));
}

void CPaintManagerUI::RemoveAllImages() { m_mImageHash.clear(); }

// ---- focus and capture ----

CControlUI* CPaintManagerUI::GetFocus() const { return m_pFocus; }

void CPaintManagerUI::SetFocus(CControlUI* pControl, bool) {
    if (pControl == m_pFocus) return;
    // A control that is foreign, hidden or disabled is refused, and the present focus stays where
    // it is. Null passes this test and clears the focus.
    if (pControl && (pControl->GetManager() != this || !pControl->IsVisible() || !pControl->IsEnabled()))
        return;
    DispatchScope scope;
    if (m_pFocus) {
        CControlUI* old = m_pFocus;
        // Cleared before the events, so a handler that asks for the focus finds none and cannot
        // make the old control lose it twice.
        m_pFocus = nullptr;
        sendEvent(old, UIEVENT_KILLFOCUS);
        SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
    }
    // The handlers above may have taken the control out of this window, so its manager is checked
    // again. The scope keeps a control that was removed meanwhile from being freed before this
    // test.
    if (pControl && pControl->GetManager() == this) {
        m_pFocus = pControl;
        sendEvent(pControl, UIEVENT_SETFOCUS);
        SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
    }
}

void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl) { SetFocus(pControl); }
// Just a flag of this manager, not the system's capture. During a press the moves are routed by
// m_pEventClick.
void CPaintManagerUI::SetCapture() { m_bMouseCapture = true; }
void CPaintManagerUI::ReleaseCapture() { m_bMouseCapture = false; }
bool CPaintManagerUI::IsCaptured() { return m_bMouseCapture; }
CControlUI* CPaintManagerUI::GetHoverControl() const { return m_pEventHover; }
CDuiString CPaintManagerUI::GetToolTipShown() const {
    std::wstring text;
    // Asks the tooltip window itself, so the answer is what is on show and not what was last
    // requested.
    if (m_hwndTooltip == nullptr || !dui::tooltipShown(m_hwndTooltip, &text, nullptr)) return CDuiString();
    return CDuiString(text);
}

HWND CPaintManagerUI::GetTooltipWindow() const { return m_hwndTooltip; }

void CPaintManagerUI::showToolTip(CControlUI* control) {
    m_pToolTipControl = control;
    // The window is created on first need and used again for later controls, unless it has been
    // destroyed in between.
    if (m_hwndTooltip == nullptr || !IsWindow(m_hwndTooltip)) {
        dui::registerTooltipClass();
        m_hwndTooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                        m_hWndPaint, nullptr, nullptr, nullptr);
        if (m_hwndTooltip == nullptr) return;
    }
    // The info structure holds a bare pointer to the characters, so this string has to outlive the
    // messages below.
    const std::wstring text = control->GetToolTip().str();
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = m_hWndPaint;
    // The paint window serves as the id, so the manager has a single tool whose text changes from
    // control to control.
    info.uId = reinterpret_cast<UINT_PTR>(m_hWndPaint);
    info.rect = control->GetPos();
    info.lpszText = const_cast<LPWSTR>(text.c_str());
    if (!SendMessageW(m_hwndTooltip, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)))
        SendMessageW(m_hwndTooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(m_hwndTooltip, TTM_TRACKPOSITION, 0, MAKELPARAM(m_ptLastMousePos.x, m_ptLastMousePos.y));
    SendMessageW(m_hwndTooltip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
}

void CPaintManagerUI::hideToolTip() {
    // Cleared even when there is no window to hide. The window itself is kept and merely switched
    // off, ready for the next tooltip.
    m_pToolTipControl = nullptr;
    if (m_hwndTooltip == nullptr || !IsWindow(m_hwndTooltip)) return;
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = m_hWndPaint;
    info.uId = reinterpret_cast<UINT_PTR>(m_hWndPaint);
    SendMessageW(m_hwndTooltip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
}

// ---- timers ----

bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
    if (pControl == nullptr || m_hWndPaint == nullptr) return false;
    for (TimerInfo& t : m_aTimers) {
        // A timer the control already has gets a new interval under the same window id, rather
        // than a second timer.
        if (t.control == pControl && t.id == nTimerID) {
            t.elapse = uElapse;
            return ::SetTimer(m_hWndPaint, t.windowId, uElapse, nullptr) != 0;
        }
    }
    // Controls choose their ids freely, so two may both use 1; on the window each timer gets a
    // number of its own. Numbers are not used again, which lets handleTimer recognise late
    // messages.
    const UINT_PTR windowId = m_nextTimerId++;
    if (::SetTimer(m_hWndPaint, windowId, uElapse, nullptr) == 0) return false;
    m_aTimers.push_back(TimerInfo{pControl, nTimerID, windowId, uElapse});
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
    for (auto it = m_aTimers.begin(); it != m_aTimers.end(); ++it) {
        if (it->control == pControl && it->id == nTimerID) {
            // The window may already be gone, and its timers with it; the entry must be erased all
            // the same.
            if (m_hWndPaint && IsWindow(m_hWndPaint)) ::KillTimer(m_hWndPaint, it->windowId);
            m_aTimers.erase(it);
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl) {
    for (auto it = m_aTimers.begin(); it != m_aTimers.end();) {
        if (it->control == pControl) {
            if (m_hWndPaint && IsWindow(m_hWndPaint)) ::KillTimer(m_hWndPaint, it->windowId);
            // erase returns the next entry, so the loop moves on by itself only when nothing was
            // erased.
            it = m_aTimers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    // Keeps kHoverTimer out, as it is not in the list; the mouse handling starts and stops that
    // one.
    for (const TimerInfo& t : m_aTimers)
        if (m_hWndPaint && IsWindow(m_hWndPaint)) ::KillTimer(m_hWndPaint, t.windowId);
    m_aTimers.clear();
}

bool CPaintManagerUI::handleTimer(UINT_PTR id) {
    if (id == kHoverTimer) {
        ::KillTimer(m_hWndPaint, kHoverTimer);
        // The hover timer was stopped first, so one rest of the mouse gives one hover event.
        if (m_pEventHover) {
            CControlUI* hover = m_pEventHover;
            sendEvent(hover, UIEVENT_MOUSEHOVER);
            // The handler may have changed the hover or removed the control, so the pointer is
            // compared before it is used again.
            if (m_pEventHover == hover && !hover->GetToolTip().IsEmpty()) showToolTip(hover);
        }
        return true;
    }
    for (const TimerInfo& t : m_aTimers) {
        if (t.windowId != id) continue;
        CControlUI* control = t.control;
        sendEvent(control, UIEVENT_TIMER, t.id, 0);
        // Returns straight after the event: the handler may set or kill timers, which makes the
        // loop's reference and position invalid.
        return true;
    }
    return id >= kFirstControlTimer && id < m_nextTimerId;  // a timer killed while its WM_TIMER waited
}

// ---- notifications ----

bool CPaintManagerUI::AddNotifier(INotifyUI* pControl) {
    // Null and listeners already present are refused, so a listener hears a message once. The
    // manager does not own it, and it must be removed before it dies.
    if (pControl == nullptr ||
        std::find(m_aNotifiers.begin(), m_aNotifiers.end(), pControl) != m_aNotifiers.end())
        return false;
    m_aNotifiers.push_back(pControl);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pControl) {
    auto it = std::find(m_aNotifiers.begin(), m_aNotifiers.end(), pControl);
    if (it == m_aNotifiers.end()) return false;
    m_aNotifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool) {
    // A disabled sender is silent towards the observer and the notifiers alike. Messages without a
    // sender pass.
    if (Msg.pSender && !Msg.pSender->IsEnabled()) return;
    DispatchScope scope;
    Msg.ptMouse = m_ptLastMousePos;
    Msg.dwTimestamp = GetTickCount();
    std::function<void(const TNotifyUI&)> observer;
    {
        std::lock_guard<std::mutex> guard(observerLock);
        // Copied under the lock and called after it, so the observer may replace itself without a
        // deadlock.
        observer = notifyObserver();
    }
    if (observer) observer(Msg);
    // The loop walks a copy because a notifier may add or remove others. One added now hears the
    // next message, not this one.
    const std::vector<INotifyUI*> notifiers = m_aNotifiers;
    for (INotifyUI* n : notifiers) {
        // A notifier removed by an earlier one is not called any more.
        if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), n) != m_aNotifiers.end()) n->Notify(Msg);
    }
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam, LPARAM lParam,
                                 bool bAsync) {
    TNotifyUI msg;
    msg.sType = pstrMessage;
    msg.pSender = pControl;
    // Time and mouse position are placeholders; the other SendNotify fills them in. bAsync has no
    // effect there, so the listeners have run when this returns.
    msg.dwTimestamp = 0;
    msg.ptMouse = POINT{0, 0};
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, bAsync);
}

// ---- message filters ----

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) {
    if (!pFilter || std::find(m_aPreMessageFilters.begin(), m_aPreMessageFilters.end(), pFilter) !=
                        m_aPreMessageFilters.end())
        return false;
    // Filters are asked in the order they were added, and the first to handle a message ends the
    // round.
    m_aPreMessageFilters.push_back(pFilter);
    return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
    auto it = std::find(m_aPreMessageFilters.begin(), m_aPreMessageFilters.end(), pFilter);
    if (it == m_aPreMessageFilters.end()) return false;
    m_aPreMessageFilters.erase(it);
    return true;
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) {
    if (!pFilter ||
        std::find(m_aMessageFilters.begin(), m_aMessageFilters.end(), pFilter) != m_aMessageFilters.end())
        return false;
    m_aMessageFilters.push_back(pFilter);
    return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
    auto it = std::find(m_aMessageFilters.begin(), m_aMessageFilters.end(), pFilter);
    if (it == m_aMessageFilters.end()) return false;
    m_aMessageFilters.erase(it);
    return true;
}

bool CPaintManagerUI::AddPostPaint(CControlUI* pControl) {
    if (!pControl || std::find(m_aPostPaintControls.begin(), m_aPostPaintControls.end(), pControl) !=
                         m_aPostPaintControls.end())
        return false;
    // These controls draw once more after the whole tree, in the order added, and so lie on top of
    // it.
    m_aPostPaintControls.push_back(pControl);
    return true;
}

bool CPaintManagerUI::RemovePostPaint(CControlUI* pControl) {
    auto it = std::find(m_aPostPaintControls.begin(), m_aPostPaintControls.end(), pControl);
    if (it == m_aPostPaintControls.end()) return false;
    m_aPostPaintControls.erase(it);
    return true;
}

// ---- painting ----

void CPaintManagerUI::Invalidate() { m_bPaintNeeded = true; }
// The rectangle is not used; the whole window is drawn again.
void CPaintManagerUI::Invalidate(RECT&) { m_bPaintNeeded = true; }

void CPaintManagerUI::NeedUpdate() {
    // Layout is done at the start of Paint, so asking for one has to ask for a paint too.
    m_bUpdateNeeded = true;
    m_bPaintNeeded = true;
}

bool CPaintManagerUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }
bool CPaintManagerUI::IsPaintNeeded() const { return m_bPaintNeeded; }

// Lays out the tree if needed, draws it, then the post-paint controls, and shows the finished
// canvas. Of the requests made while it runs, a NeedUpdate leads to another paint; an Invalidate
// alone does not, because the paint flag is set from the layout flag at the end.
void CPaintManagerUI::Paint() {
    m_bPaintNeeded = false;
    RECT client{0, 0, 0, 0};
    if (m_hWndPaint)
        GetClientRect(m_hWndPaint, &client);
    else if (m_pRoot)
        client = m_pRoot->GetPos();
    m_canvas.resize(SIZE{client.right - client.left, client.bottom - client.top});
    m_canvas.clear();
    // Without a root the canvas is cleared but not shown.
    if (!m_pRoot) return;
    DispatchScope scope;
    if (m_bUpdateNeeded || m_pRoot->IsUpdateNeeded()) {
        // Cleared before SetPos, so a control that asks for another layout during this one is not
        // forgotten.
        m_bUpdateNeeded = false;
        m_pRoot->SetPos(client, false);
    }
    m_pRoot->DoPaint(m_hDcPaint, client);
    // A copy, since a control may add or remove itself while it draws.
    const std::vector<CControlUI*> post = m_aPostPaintControls;
    for (CControlUI* c : post) c->DoPostPaint(m_hDcPaint, client);
    if (m_surface) m_surface->present(m_canvas);
    // Painting itself may ask for more (a control that changed its size while drawn).
    m_bPaintNeeded = m_bUpdateNeeded;
}

// ---- messages ----

void CPaintManagerUI::sendEvent(CControlUI* control, int type, WPARAM wParam, LPARAM lParam, TCHAR key) {
    // Builds the event from the current mouse position and tick count and hands it to the control.
    // The handler may remove the control, so callers compare their pointers again before they use
    // it further.
    if (control == nullptr) return;
    TEventUI event{};
    event.Type = type;
    event.pSender = control;
    event.dwTimestamp = GetTickCount();
    event.ptMouse = m_ptLastMousePos;
    event.chKey = key;
    event.wParam = wParam;
    event.lParam = lParam;
    // In mouse messages the low word of wParam holds the keys and buttons that are down. The two
    // markers themselves are outside the range.
    if (type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND) event.wKeyState = static_cast<WORD>(wParam);
    control->Event(event);
}

void CPaintManagerUI::setHover(CControlUI* control) {
    if (control == m_pEventHover) return;
    CControlUI* old = m_pEventHover;
    // Changed before the events go out, so handlers see the new state and a nested call for the
    // same control returns at once.
    m_pEventHover = control;
    if (m_pToolTipControl) hideToolTip();
    if (old) sendEvent(old, UIEVENT_MOUSELEAVE);
    // The leave handler may have moved the hover or removed the control, and then the entry would
    // go to the wrong one.
    if (control && m_pEventHover == control) sendEvent(control, UIEVENT_MOUSEENTER);
}

// ---- drop target ----

CControlUI* CPaintManagerUI::FindDropTarget(POINT pt) {
    // A control that takes no drops passes them on to its parents, so an icon inside a list can
    // leave them to the list.
    for (CControlUI* c = FindControl(pt); c; c = c->GetParent())
        if (c->IsDropEnabled() && c->IsEnabled()) return c;
    return nullptr;
}

namespace {
// Measures from the corner of the window rectangle, which is taken as the client origin: with the
// window at (400, 250), the screen point (500, 300) becomes (100, 50).
POINTL toClient(HWND window, POINTL pt) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINTL{pt.x - r.left, pt.y - r.top};
}
}  // namespace

HRESULT CPaintManagerUI::DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) {
    if (pdwEffect == nullptr) return E_INVALIDARG;
    // Ends a drag that was not finished, so its data object is released and its target told before
    // the new one starts.
    DragLeave();
    if (pDataObj == nullptr) {
        *pdwEffect = DROPEFFECT_NONE;
        return S_OK;
    }
    m_pDragData = pDataObj;
    // Held until DragLeave or Drop, because DragOver gets no data object and has to pass this one
    // to new targets.
    m_pDragData->AddRef();
    const POINTL client = toClient(m_hWndPaint, pt);
    m_pDragTarget = FindDropTarget(POINT{client.x, client.y});
    if (m_pDragTarget == nullptr) {
        *pdwEffect = DROPEFFECT_NONE;
        return S_OK;
    }
    return m_pDragTarget->OnDragEnter(pDataObj, grfKeyState, client, pdwEffect);
}

HRESULT CPaintManagerUI::DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) {
    if (pdwEffect == nullptr) return E_INVALIDARG;
    const POINTL client = toClient(m_hWndPaint, pt);
    CControlUI* target = m_pDragData ? FindDropTarget(POINT{client.x, client.y}) : nullptr;
    // Within one window the drag may pass from control to control, so the leave and enter calls
    // are made here. A new target answers through OnDragEnter, and OnDragOver follows with the
    // next move.
    if (target != m_pDragTarget) {
        if (m_pDragTarget) m_pDragTarget->OnDragLeave();
        m_pDragTarget = target;
        if (target) return target->OnDragEnter(m_pDragData, grfKeyState, client, pdwEffect);
    }
    if (target == nullptr) {
        *pdwEffect = DROPEFFECT_NONE;
        return S_OK;
    }
    return target->OnDragOver(grfKeyState, client, pdwEffect);
}

// Can be called without a drag in progress, and then does nothing; DragEnter relies on that.
HRESULT CPaintManagerUI::DragLeave() {
    if (m_pDragTarget) m_pDragTarget->OnDragLeave();
    m_pDragTarget = nullptr;
    if (m_pDragData) m_pDragData->Release();
    m_pDragData = nullptr;
    return S_OK;
}

HRESULT CPaintManagerUI::Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) {
    if (pdwEffect == nullptr) return E_INVALIDARG;
    const POINTL client = toClient(m_hWndPaint, pt);
    CControlUI* target = pDataObj ? FindDropTarget(POINT{client.x, client.y}) : nullptr;
    // The target under the mouse may have changed since the last DragOver. The new one must be
    // entered first, so that it can state its effect before the drop.
    if (target != m_pDragTarget) {
        if (m_pDragTarget) m_pDragTarget->OnDragLeave();
        m_pDragTarget = target;
        if (target) target->OnDragEnter(pDataObj, grfKeyState, client, pdwEffect);
    }
    HRESULT hr = S_OK;
    // An effect of none means that the target refused, and OnDrop is not called.
    if (target == nullptr || *pdwEffect == DROPEFFECT_NONE)
        *pdwEffect = DROPEFFECT_NONE;
    else
        hr = target->OnDrop(pDataObj, grfKeyState, client, pdwEffect);
    // The drop ends the drag: the target is not told it was left.
    m_pDragTarget = nullptr;
    if (m_pDragData) m_pDragData->Release();
    m_pDragData = nullptr;
    return hr;
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    DispatchScope scope;
    const std::vector<IMessageFilterUI*> filters = m_aPreMessageFilters;
    for (IMessageFilterUI* f : filters) {
        // A filter removed by an earlier one may no longer exist, so it is looked up in the live
        // list before it is called.
        if (std::find(m_aPreMessageFilters.begin(), m_aPreMessageFilters.end(), f) ==
            m_aPreMessageFilters.end())
            continue;
        bool handled = false;
        const LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            // lRes is written only when a filter has handled the message; otherwise it keeps the
            // caller's value.
            lRes = r;
            return true;
        }
    }
    return false;
}

// Takes a message through popups, the disabled check, the filters and then the manager's own
// handling. True means that lRes is the answer; false leaves the message to the default handling,
// even where controls have already received an event.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    if (m_hWndPaint == nullptr) return false;
    // The dispatch depth and the list of removed controls belong to the thread, so the window's
    // messages must be handled on the thread that owns it.
    assert(GetWindowThreadProcessId(m_hWndPaint, nullptr) == GetCurrentThreadId());
    DispatchScope scope;
    switch (uMsg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            // Comes before the disabled check, so a press on a disabled window still reaches the
            // popups. A swallowed press goes no further.
            if (dui::popupsSeePress(m_hWndPaint, pointOf(lParam))) {
                lRes = 0;
                return true;
            }
            break;
        case WM_ACTIVATEAPP:
            // Popups close when another application becomes active.
            if (wParam == FALSE) dui::dismissPopups();
            break;
        default:
            break;
    }
    // A disabled window (the owner of a modal one) takes no input, as on Windows. Button-ups still
    // come through, so a press held when the window was disabled lets go.
    switch (uMsg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_RBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_MOUSEWHEEL:
        case WM_CONTEXTMENU:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
            if (!IsWindowEnabled(m_hWndPaint)) {
                lRes = 0;
                return true;
            }
            break;
        case DUI_WM_DROP: {
            auto* request = reinterpret_cast<dui::DropRequest*>(lParam);
            // The request stays the sender's, and the result is written into it, so it must live
            // until the message has been handled.
            if (request == nullptr) return false;
            RECT r{};
            GetWindowRect(m_hWndPaint, &r);
            // DragEnter and its companions expect screen coordinates and convert them back, so the
            // window's corner is added here.
            const POINTL screen{r.left + request->client.x, r.top + request->client.y};
            IDataObject* data = dui::createFileDataObject(request->paths);
            const DWORD offered = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
            // Each step narrows the effect to what the target accepts, so the full offer is
            // restored before the next one. The steps are those of a real drag: enter, over, then
            // drop or leave.
            DWORD effect = offered;
            DragEnter(data, request->keys, screen, &effect);
            effect = offered;
            DragOver(request->keys, screen, &effect);
            if (effect == DROPEFFECT_NONE) {
                DragLeave();
            } else {
                effect = offered;
                Drop(data, request->keys, screen, &effect);
            }
            request->effect = effect;
            // Gives back the reference from the creation; the manager held its own during the drag
            // and has released it by now.
            data->Release();
            lRes = 0;
            return true;
        }
        default:
            break;
    }
    {
        // Filters come before the manager's own handling and can keep even WM_PAINT or WM_SIZE
        // from it.
        const std::vector<IMessageFilterUI*> filters = m_aMessageFilters;
        for (IMessageFilterUI* f : filters) {
            if (std::find(m_aMessageFilters.begin(), m_aMessageFilters.end(), f) == m_aMessageFilters.end())
                continue;
            bool handled = false;
            const LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
            if (handled) {
                lRes = r;
                return true;
            }
        }
    }
    switch (uMsg) {
        case WM_PAINT:
            Paint();
            lRes = 0;
            return true;
        case WM_COMMAND:
        case WM_CTLCOLOREDIT:
            // A child window's notice goes back to that window (as OCM_*), which speaks for its
            // control (the native edit of an Edit).
            if (lParam != 0 && IsWindow(reinterpret_cast<HWND>(lParam))) {
                lRes = SendMessageW(reinterpret_cast<HWND>(lParam), OCM__BASE + uMsg, wParam, lParam);
                return true;
            }
            return false;
        case WM_SHOWWINDOW:
        case WM_MOVE:
            // The surface follows the window's place and visibility; the message still gets its
            // default handling.
            if (m_surface) m_surface->sync();
            return false;
        case WM_DESTROY:
            // The surface is released while its window still exists.
            m_surface.reset();
            m_pToolTipControl = nullptr;
            if (m_hwndTooltip && IsWindow(m_hwndTooltip)) DestroyWindow(m_hwndTooltip);
            m_hwndTooltip = nullptr;
            return false;
        case WM_SIZE:
            if (m_surface) m_surface->sync();
            // Both the tree and the manager are marked, so the next Paint lays the controls out
            // for the new size.
            if (m_pRoot) m_pRoot->NeedUpdate();
            NeedUpdate();
            if (m_pFocus) sendEvent(m_pFocus, UIEVENT_WINDOWSIZE, wParam, lParam);
            return false;
        case WM_TIMER:
            // Timers that are not the manager's are left to the default handling.
            if (handleTimer(wParam)) {
                lRes = 0;
                return true;
            }
            return false;
        case WM_MOUSEMOVE: {
            m_ptLastMousePos = pointOf(lParam);
            CControlUI* hover = FindControl(m_ptLastMousePos);
            // The hover follows the mouse even during a press, so the pressed control can be left
            // and entered again.
            setHover(hover);
            // As the system does before each move that no press holds: the control under the
            // mouse chooses the pointer (a control may still change it on the move itself).
            if (m_pEventClick == nullptr)
                ::SendMessageW(m_hWndPaint, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWndPaint),
                               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            // While a press is held, its control gets the moves wherever the mouse is, as dragging
            // needs. Starting the hover timer again under the same id below restarts its 400 ms,
            // so it fires only after a rest.
            if (m_pEventClick)
                sendEvent(m_pEventClick, UIEVENT_MOUSEMOVE, wParam, lParam);
            else if (m_pEventHover)
                sendEvent(m_pEventHover, UIEVENT_MOUSEMOVE, wParam, lParam);
            // The tooltip waits for the mouse to rest.
            if (m_pEventHover)
                ::SetTimer(m_hWndPaint, kHoverTimer, kHoverTime, nullptr);
            else
                ::KillTimer(m_hWndPaint, kHoverTimer);
            return false;
        }
        case WM_MOUSELEAVE:
            ::KillTimer(m_hWndPaint, kHoverTimer);
            // The timer is stopped before the hover ends, so that no hover event follows a mouse
            // that has left.
            setHover(nullptr);
            return false;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            m_ptLastMousePos = pointOf(lParam);
            CControlUI* control = FindControl(m_ptLastMousePos);
            if (control == nullptr || control->GetManager() != this) return false;
            // Set before SetFocus, whose handlers may remove the control. forgetControl then
            // clears this pointer, and the comparison further down keeps the press from a control
            // that is gone.
            m_pEventClick = control;
            if (control->IsKeyboardEnabled() && control->IsEnabled()) SetFocus(control);
            SetCapture();
            if (m_pEventClick == control)
                sendEvent(control, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, wParam,
                          lParam);
            return false;
        }
        case WM_LBUTTONUP: {
            m_ptLastMousePos = pointOf(lParam);
            ReleaseCapture();
            CControlUI* control = m_pEventClick;
            // Cleared before the event, so a handler that opens a window or runs a loop of its own
            // finds no press still held. The control that got the press gets the release, even
            // when the mouse is elsewhere by now.
            m_pEventClick = nullptr;
            if (control) sendEvent(control, UIEVENT_BUTTONUP, wParam, lParam);
            return false;
        }
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: {
            m_ptLastMousePos = pointOf(lParam);
            // Right buttons are not tied to a pressed control; press and release each go to the
            // control under the mouse at that moment.
            CControlUI* control = FindControl(m_ptLastMousePos);
            if (control == nullptr || control->GetManager() != this) return false;
            if (uMsg == WM_RBUTTONDOWN && control->IsKeyboardEnabled() && control->IsEnabled())
                SetFocus(control);
            sendEvent(control, uMsg == WM_RBUTTONDOWN ? UIEVENT_RBUTTONDOWN : UIEVENT_RBUTTONUP, wParam,
                      lParam);
            return false;
        }
        case WM_CONTEXTMENU: {
            POINT pt = pointOf(lParam);
            RECT window{};
            GetWindowRect(m_hWndPaint, &window);
            // This message carries screen coordinates, unlike the button messages, so the window's
            // corner is taken off before the search.
            pt.x -= window.left;
            pt.y -= window.top;
            m_ptLastMousePos = pt;
            CControlUI* control = FindControl(pt);
            if (control == nullptr || control->GetManager() != this) return false;
            sendEvent(control, UIEVENT_CONTEXTMENU, 0, MAKELPARAM(pt.x, pt.y));
            lRes = 0;
            return true;
        }
        case WM_MOUSEWHEEL: {
            POINT pt = pointOf(lParam);
            RECT window{};
            GetWindowRect(m_hWndPaint, &window);
            pt.x -= window.left;
            pt.y -= window.top;
            m_ptLastMousePos = pt;
            CControlUI* control = FindControl(pt);
            if (control == nullptr || control->GetManager() != this) return false;
            // The high word is signed: 0xFF88 is -120, one notch down. The event carries the
            // direction in its low word, 1 for down and 0 for up, and the distance in the high
            // word.
            const short delta = static_cast<short>(HIWORD(wParam));
            sendEvent(control, UIEVENT_SCROLLWHEEL, MAKEWPARAM(delta < 0 ? 1 : 0, static_cast<WORD>(delta)),
                      lParam);
            lRes = 0;
            return true;
        }
        case WM_SETCURSOR: {
            // The message has no position of its own, so the last known one is used. WM_MOUSEMOVE
            // stores it before it sends this message.
            CControlUI* control = FindControl(m_ptLastMousePos);
            if (control == nullptr) return false;
            sendEvent(control, UIEVENT_SETCURSOR, wParam, lParam);
            lRes = TRUE;
            return true;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN: {
            // Keys go to the focused control alone; without one the message is left to the default
            // handling.
            if (m_pFocus == nullptr) return false;
            const int type = uMsg == WM_KEYDOWN ? UIEVENT_KEYDOWN
                             : uMsg == WM_KEYUP ? UIEVENT_KEYUP
                             : uMsg == WM_CHAR  ? UIEVENT_CHAR
                                                : UIEVENT_SYSKEY;
            sendEvent(m_pFocus, type, wParam, lParam, static_cast<TCHAR>(wParam));
            // Not reported as handled although the control has seen the key, so the default
            // handling also runs.
            return false;
        }
        case WM_CLOSE: {
            // What was pressed or hovered is let go before the window goes.
            ::KillTimer(m_hWndPaint, kHoverTimer);
            setHover(nullptr);
            if (CControlUI* control = m_pEventClick) {
                // Cleared first, as on a normal release. The point (-1, -1) in lParam stands in
                // for a mouse position, so the release does not look like one over the control.
                m_pEventClick = nullptr;
                sendEvent(control, UIEVENT_BUTTONUP, 0, MAKELPARAM(-1, -1));
            }
            SetFocus(nullptr);
            // The close itself is left to the default handling.
            return false;
        }
        default:
            return false;
    }
}

}  // namespace DuiLib

namespace dui {

namespace {

// An open popup window with its two callbacks: outside is asked about a press elsewhere and
// returns true to swallow it, dismiss closes the popup. Either may be empty.
struct Popup {
    HWND window;
    std::function<bool(HWND, POINT)> outside;
    std::function<void()> dismiss;
};

// In the order of opening, oldest first. As each thread has its own list, no lock is needed.
std::vector<Popup>& popupsOfThisThread() {
    static thread_local std::vector<Popup> popups;
    return popups;
}

}  // namespace

void addPopup(HWND popup, std::function<bool(HWND, POINT)> outside, std::function<void()> dismiss) {
    // A window that is added again replaces its entry and moves to the end, as the newest.
    removePopup(popup);
    popupsOfThisThread().push_back(Popup{popup, std::move(outside), std::move(dismiss)});
}

void removePopup(HWND popup) {
    auto& popups = popupsOfThisThread();
    popups.erase(
        std::remove_if(popups.begin(), popups.end(), [popup](const Popup& p) { return p.window == popup; }),
        popups.end());
}

std::vector<HWND> openPopups() {
    std::vector<HWND> out;
    for (const Popup& p : popupsOfThisThread()) out.push_back(p.window);
    return out;
}

void dismissPopups() {
    // Newest first: a submenu goes before the menu it belongs to. The list is copied, as each
    // dismissal may take its entry away.
    const std::vector<Popup> popups = popupsOfThisThread();
    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
        if (it->dismiss) it->dismiss();
}

bool popupsSeePress(HWND target, POINT pt) {
    // A copy, because the callbacks may close popups and so change the list.
    const std::vector<Popup> popups = popupsOfThisThread();
    // Popups opened before the target (it is one of their descendants) are not left by it.
    size_t first = 0;
    // With popups A, B and C open, a press in B sets first to 2, and just C is asked. A press in a
    // window that is no popup leaves it at 0, and the three are asked, newest first.
    for (size_t i = 0; i < popups.size(); ++i)
        if (popups[i].window == target) first = i + 1;
    bool swallowed = false;
    // Goes on after one has swallowed the press, so the older popups also learn of it and can
    // close.
    for (size_t i = popups.size(); i-- > first;)
        if (popups[i].outside && popups[i].outside(target, pt)) swallowed = true;
    return swallowed;
}

void setNotifyObserver(std::function<void(const DuiLib::TNotifyUI&)> observer) {
    std::lock_guard<std::mutex> guard(DuiLib::observerLock);
    // An empty function switches the observer off. A notification already under way may still call
    // the old one, since it works on a copy.
    DuiLib::notifyObserver() = std::move(observer);
}

std::vector<DuiLib::CPaintManagerUI*> managersOfThisThread() {
    std::vector<DuiLib::CPaintManagerUI*> mine;
    const DWORD self = GetCurrentThreadId();
    // The lock covers the search alone. The result holds bare pointers that do not keep the
    // managers alive, so use it before a window of this thread can go.
    std::lock_guard<std::mutex> guard(DuiLib::managersLock);
    for (DuiLib::CPaintManagerUI* m : DuiLib::managers())
        if (m->GetPaintWindow() && IsWindow(m->GetPaintWindow()) &&
            GetWindowThreadProcessId(m->GetPaintWindow(), nullptr) == self)
            mine.push_back(m);
    return mine;
}

}  // namespace dui
