#pragma once
// Vessa::DeleteFrame: the modal confirmation of a deletion, with an optional check box that also
// deletes the local file. The opener runs showModal, then reads confirmed and deleteLocalFile.
#include "platform/dui/Dui.h"

namespace Vessa {

class DeleteFrame : public DuiLib::WindowImplBase {
public:
    // The owner window, an unused pointer, and whether "check_deletefile" is offered.
    DeleteFrame(HWND ownerWindow, void* unused, bool showDeleteFileCheck);
    ~DeleteFrame() override;

    void InitWindow() override;

    virtual void onSelectChanged(DuiLib::TNotifyUI& msg);
    // Creates the window, centres it and runs it modally; the modal result.
    virtual UINT showModal();

    void OnClick(DuiLib::TNotifyUI& msg) override;
    // Return clicks OK, Escape cancels; both keys are consumed.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnFinalMessage(HWND hWnd) override;

    // ---- results ----
    bool confirmed = false;        // "btn_ok" was pressed
    bool deleteLocalFile = false;  // the state of "check_deletefile" when it last changed

    DUI_DECLARE_MESSAGE_MAP()

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    void cancel();

    HWND ownerWindow_;
    void* reserved_ = nullptr;
    bool showDeleteFileCheck_;
    DuiLib::CCheckBoxUI* deleteFileCheck_ = nullptr;
};

}  // namespace Vessa
