#pragma once
// The small borderless window that follows the pointer while selected rows of a list or tile list
// are dragged: up to eight stacked icons with their names ("Draglogo", "DragText" and their
// copies 28 px lower each) and a hint line ("NoveName") that says where a drop would copy or move
// them. The lists make it with new when a drag starts, move, show and hide it on every move and
// close it when the drag ends; the object deletes itself when its window is destroyed.
#include <string>
#include <vector>

#include "platform/dui/Dui.h"

namespace Vessa {

// One dragged entry: the path of its icon (as the file-type icon table gives it) and its name.
struct DragItem {
    std::wstring image;
    std::wstring label;
};

class DragDialog : public DuiLib::CWindowWnd {
public:
    DragDialog();
    // A dialog with a window deletes itself on the window's final message; one that show made no
    // window for (no items) is its maker's to delete.
    ~DragDialog() override;

    // Creates the window owned by parent at pt (parent client coordinates) for the items; with no
    // items nothing is created.
    void show(HWND parent, POINT pt, std::vector<DragItem> items);
    // Moves the window to pt of the parent's client area, at its full size, repainting it.
    void moveTo(POINT pt);
    // 0 opaque to 255 invisible (the lists pass 50: 205 of 255 opaque).
    void setTransparency(int value);
    // The hint in the hint label (rich text, cut with "..." to its width).
    void setDragText(const std::wstring& text);
    // Shows the first eight items: the first in the skin's own controls, the others below it.
    void setDragItems(const std::vector<DragItem>& items);

    // ---- reads (the lists' tests and the rows) ----
    DuiLib::CPaintManagerUI& manager() { return paintManager_; }
    HWND windowHandle() const { return window_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The rows an item after the first lies below the one before it.
    static constexpr int kItemPitch = 28;
    static constexpr int kMaxItems = 8;

protected:
    LPCTSTR GetWindowClassName() const override;
    LPCTSTR GetSuperClassName() const override;
    UINT GetClassStyle() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;

private:
    void create();
    LRESULT onCreate();

    DuiLib::CControlUI* logo_ = nullptr;
    DuiLib::CControlUI* text_ = nullptr;
    DuiLib::CDuiString skinFile_;
    DuiLib::CPaintManagerUI paintManager_;
    DuiLib::CDialogBuilder builder_;
    HWND parent_ = nullptr;
    POINT anchor_{};
    HWND window_ = nullptr;
    std::vector<DragItem> items_;
    DuiLib::CLabelUI* hint_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace Vessa
