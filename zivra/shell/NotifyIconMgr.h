#pragma once
// Vessa::NotifyIconMgr: the main window's manager of its icon in the notification area (the
// tray control of the window's root), its pictures and reminder bubbles.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;
struct MsgNode;

namespace Vessa {

class MainFrame;
class CBalloonFrame;

class NotifyIconMgr {
public:
    NotifyIconMgr(UserContext* userContext, DuiLib::CNotifyIconUI* notifyIcon, DuiLib::CPaintManagerUI* paintManager,
                  MainFrame* mainFrame);
    ~NotifyIconMgr();
    NotifyIconMgr(const NotifyIconMgr&) = delete;
    NotifyIconMgr& operator=(const NotifyIconMgr&) = delete;

    // 0 offline, 1 online, 2 to 4 (online picture), 5 upgrading; other values change nothing.
    void setIconState(int state);
    // Kind 0 system (the balloon window), 1 resource (the icon's own balloon).
    void showBubble(int kind, const std::wstring& title, const std::wstring& text, const std::wstring& extra,
                    std::shared_ptr<MsgNode> message);
    // The tray's own notifications (its icon, its menu, the balloon's): true when it took it.
    bool handleNotify(DuiLib::TNotifyUI& msg);
    // The settings window, modal; page 1 opens it on its advanced page.
    void openSettings(int page);
    // Ends the program as the tray's exit does.
    void exitProgram();

    UserContext* userContext;
    DuiLib::CNotifyIconUI* notifyIcon;
    DuiLib::CPaintManagerUI* paintManager;
    DuiLib::CDuiString webBase;
    MainFrame* mainFrame;
    uint8_t settingsOpen;
    CBalloonFrame* balloon;
};

}  // namespace Vessa
