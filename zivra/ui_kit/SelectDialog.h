#pragma once
// The frameless popup that draws the rubber band while the user drags across a file list to
// select several items ("SelectDialog.xml" of the language's skin folder). A page makes it once,
// pops it up over its window, hides it and hands the window, its parent and its paint manager to
// its lists, which then move, size and show it during a drag. Its final message deletes it.
#include "platform/dui/DialogBuilder.h"
#include "platform/dui/PaintManager.h"
#include "platform/dui/WindowWnd.h"

namespace Vessa {

class SelectDialog : public DuiLib::CWindowWnd {
public:
    SelectDialog();

    // Creates the window over the parent and shows it at 300 by 400 pixels at that client point of
    // the parent, without activating it.
    void popup(HWND parent, int x, int y);
    // The window popped up over the parent's client origin and hidden again, as a page keeps it
    // between drags; false where no window was made.
    bool popupHidden(HWND parent);
    // Hands the window to a list (nothing for none), which then draws its band in it.
    template <class List>
    void attachTo(List* list) {
        if (list != nullptr) list->SetSelectWnd(this, GetHWND(), &paintManager_);
    }

    DuiLib::CPaintManagerUI& getPaintManager() { return paintManager_; }
    HWND getParentWindow() const { return parent_; }
    HWND getOwnWindow() const { return own_; }

protected:
    LPCTSTR GetWindowClassName() const override;
    LPCTSTR GetSuperClassName() const override;
    UINT GetClassStyle() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

public:
    ~SelectDialog() override;

private:
    LRESULT onCreate();

    DuiLib::CDuiString skinFile_;
    DuiLib::CPaintManagerUI paintManager_;
    DuiLib::CDialogBuilder builder_;
    HWND parent_ = nullptr;
    HWND own_ = nullptr;
};

}  // namespace Vessa
