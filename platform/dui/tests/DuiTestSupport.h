#pragma once
// What the tests of the UI library share: a skin folder on a drive of their own, a frame window
// whose hooks are functions, a control that records the events it gets, a list that records what
// its rows ask of it, and keys held as the keyboard holds them.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"
#include "tools/testkit/TestWindow.h"

namespace duitest {

using namespace DuiLib;

// C: on a folder of its own, the resource path on C:\app\ and skins under C:\app\skin\.
class SkinFolder {
public:
    SkinFolder() : drives_("C") { CPaintManagerUI::SetResourcePath(L"C:\\app\\"); }
    ~SkinFolder() { CPaintManagerUI::SetResourcePath(L""); }
    // Writes a file below C:\app\ (relative with "/").
    void write(const std::string& relative, const std::string& content) {
        const std::string path = drives_.path('C', "app/" + relative);
        const size_t slash = path.rfind('/');
        makeFolders(path.substr(0, slash));
        testkit::writeFile(path, content);
    }

private:
    static void makeFolders(const std::string& folder);
    testkit::TempDrives drives_;
};

inline void SkinFolder::makeFolders(const std::string& folder) {
    std::string partial;
    for (size_t i = 0; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            if (!partial.empty()) ::mkdir(partial.c_str(), 0700);
        }
        if (i < folder.size()) partial += folder[i];
    }
}

// The events a control got, by number, with their wParam.
struct EventLog {
    std::vector<std::pair<std::wstring, int>> events;  // (control name, event type)
    std::vector<WPARAM> timerIds;
    std::vector<std::wstring> destroyed;
};

// A button that writes down every event before handling it as a button does.
class RecorderUI : public CButtonUI {
public:
    explicit RecorderUI(EventLog* log) : log_(log) {}
    ~RecorderUI() override {
        if (log_) log_->destroyed.push_back(GetName().str());
    }
    LPCTSTR GetClass() const override { return L"RecorderUI"; }
    void DoEvent(TEventUI& event) override {
        if (log_) {
            log_->events.emplace_back(GetName().str(), event.Type);
            if (event.Type == UIEVENT_TIMER) log_->timerIds.push_back(event.wParam);
        }
        CButtonUI::DoEvent(event);
    }

private:
    EventLog* log_;
};

// A vertical layout that writes down the events that reach it.
class RecorderBoxUI : public CVerticalLayoutUI {
public:
    explicit RecorderBoxUI(EventLog* log) : log_(log) {}
    void DoEvent(TEventUI& event) override {
        if (log_) {
            log_->events.emplace_back(GetName().str(), event.Type);
            if (event.Type == UIEVENT_SCROLLWHEEL) log_->timerIds.push_back(event.wParam);
        }
        CVerticalLayoutUI::DoEvent(event);
    }

private:
    EventLog* log_;
};

// A frame built from a skin (text or file) with functions for its hooks.
class TestFrame : public WindowImplBase {
public:
    explicit TestFrame(std::wstring skin, EventLog* log = nullptr) : skin_(std::move(skin)), log_(log) {}

    std::function<void(TestFrame&)> onInit;
    std::function<void(TestFrame&, TNotifyUI&)> onNotify;             // before the map
    std::function<bool(TestFrame&, UINT, WPARAM, LPARAM)> onMessage;  // true: handled
    std::function<void(TestFrame&, TNotifyUI&)> onClick;
    std::vector<std::string> lifecycle;  // "destroy", "final"
    std::vector<std::wstring> clicks;    // senders of "click" that reached OnClick
    bool* finalSeen = nullptr;
    bool deleteAtEnd = false;

    CPaintManagerUI& manager() { return m_PaintManager; }
    CControlUI* find(const wchar_t* name) { return m_PaintManager.FindControl(name); }

    void InitWindow() override {
        if (onInit) onInit(*this);
    }
    void Notify(TNotifyUI& msg) override {
        if (onNotify) onNotify(*this, msg);
        WindowImplBase::Notify(msg);
    }
    void OnClick(TNotifyUI& msg) override {
        clicks.push_back(msg.pSender ? msg.pSender->GetName().str() : std::wstring());
        if (onClick) onClick(*this, msg);
    }
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        lifecycle.push_back("destroy");
        return WindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
    }
    void OnFinalMessage(HWND hWnd) override {
        WindowImplBase::OnFinalMessage(hWnd);
        lifecycle.push_back("final");
        if (finalSeen) *finalSeen = true;
        if (deleteAtEnd) delete this;
    }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        if (onMessage && onMessage(*this, uMsg, wParam, lParam)) {
            bHandled = TRUE;
            return 0;
        }
        bHandled = FALSE;
        return 0;
    }
    std::function<CControlUI*(LPCTSTR)> createControl;  // asked first for the skin's own classes

    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        if (createControl)
            if (CControlUI* made = createControl(pstrClass)) return made;
        if (std::wstring(pstrClass) == L"Recorder") return new RecorderUI(log_);
        if (std::wstring(pstrClass) == L"RecorderBox") return new RecorderBoxUI(log_);
        return nullptr;
    }

protected:
    CDuiString GetSkinFolder() override { return L"skin\\"; }
    CDuiString GetSkinFile() override { return skin_.c_str(); }
    LPCTSTR GetWindowClassName() const override { return L"DuiTestFrame"; }

private:
    std::wstring skin_;
    EventLog* log_;
};

// Draws what waits and handles every message already there.
inline void pump() {
    testkit::pumpUntil([] { return false; }, 0);
    CPaintManagerUI::PaintPendingWindows();
}

inline LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

// One call a row made of its owner.
struct OwnerCall {
    std::string what;  // "SelectItem", "SelectRange" or "DoEvent"
    int value;         // the index, or the event type
    WPARAM wParam;     // the event's
    bool operator==(const OwnerCall& o) const {
        return what == o.what && value == o.value && wParam == o.wParam;
    }
};

inline std::ostream& operator<<(std::ostream& out, const OwnerCall& c) {
    return out << c.what << "(" << c.value << "," << c.wParam << ")";
}

// The library's list (an owner of kind 1) with its calls written down.
class RecordingList : public CListUI {
public:
    using CListUI::SelectRange;
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override {
        calls.push_back({"SelectItem", iIndex, 0});
        return CListUI::SelectItem(iIndex, bTakeFocus, bTriggerEvent);
    }
    bool SelectRange(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override {
        calls.push_back({"SelectRange", iIndex, 0});
        return CListUI::SelectRange(iIndex, bTakeFocus, bTriggerEvent);
    }
    void DoEvent(TEventUI& event) override {
        if (event.pSender != this) calls.push_back({"DoEvent", event.Type, event.wParam});
        CListUI::DoEvent(event);
    }
    // The calls of the event types given (all when none).
    std::vector<OwnerCall> events(std::vector<int> types = {}) const {
        std::vector<OwnerCall> out;
        for (const OwnerCall& c : calls)
            if (c.what == "DoEvent" &&
                (types.empty() || std::find(types.begin(), types.end(), c.value) != types.end()))
                out.push_back(c);
        return out;
    }
    std::vector<OwnerCall> calls;
};

// Keys held as the keyboard holds them: their messages go through the window's queue, which is
// where GetKeyState learns of them.
class HeldKeys {
public:
    HeldKeys(HWND window, std::vector<UINT> keys) : window_(window), keys_(std::move(keys)) {
        for (UINT k : keys_) send(WM_KEYDOWN, k);
    }
    ~HeldKeys() {
        for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) send(WM_KEYUP, *it);
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    void send(UINT message, UINT key) {
        PostMessageW(window_, message, key, message == WM_KEYUP ? (1 | (LPARAM(3) << 30)) : 1);
        pump();
    }
    HWND window_;
    std::vector<UINT> keys_;
};

}  // namespace duitest
