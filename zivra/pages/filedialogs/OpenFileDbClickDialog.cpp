/*
 * Fills a small dialog from one file's record and turns the clicked button into the modal result.
 * It neither downloads nor opens anything: InitWindow sets the texts, the icon and what is
 * visible, and Notify closes with the number the opener acts on. canOpen, fixed at construction,
 * decides which of two forms the user sees.
 */
#include "zivra/pages/filedialogs/OpenFileDbClickDialog.h"

#include "zivra/controls/CaptionHitTest.h"
#include "zivra/pages/filedialogs/FileDialogIcons.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

using namespace DuiLib;

OpenFileDbClickDialog::OpenFileDbClickDialog(UserContext* userContext, const UIFileNode& node, bool canOpen)
    : userContext_(userContext), node_(node.fileInfo), nodeContext_(node.userContext), canOpen_(canOpen) {}

OpenFileDbClickDialog::~OpenFileDbClickDialog() {
    closeButton_ = openButton_ = saveButton_ = cancelButton_ = nullptr;
}

LPCTSTR OpenFileDbClickDialog::GetWindowClassName() const { return L"OpenFileDbClickDialog"; }
CDuiString OpenFileDbClickDialog::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString OpenFileDbClickDialog::GetSkinFile() { return L"OpenFileDbClick.xml"; }

void OpenFileDbClickDialog::InitWindow() {
    closeButton_ = m_PaintManager.FindControl(L"OpenFile_Click_close_btn");
    openButton_ = m_PaintManager.FindControl(L"OpenFile_Click_open");
    saveButton_ = m_PaintManager.FindControl(L"OpenFile_Click_save");
    cancelButton_ = m_PaintManager.FindControl(L"OpenFile_Click_cancel");
    if (CControlUI* name = m_PaintManager.FindControl(L"OpenFile_Click_name")) {
        name->SetText(node_.name.c_str());
        name->SetToolTip(node_.name.c_str());
        // The surrounding control gets the tooltip too, so the full name also appears when the
        // pointer is beside the text.
        if (CControlUI* parent = name->GetParent()) parent->SetToolTip(node_.name.c_str());
    }
    // The icon is looked up with the node's own context, not the page's.
    if (CControlUI* icon = m_PaintManager.FindControl(L"OpenFile_Click_icon"))
        icon->SetBkImage(fileDialogIcon(nodeContext_, node_, false).c_str());
    CControlUI* tip = m_PaintManager.FindControl(L"OpenFile_Click_tip");
    CControlUI* downloadTip = m_PaintManager.FindControl(L"OpenFile_Click_download_tip");
    // True shows the open button and its tip, false only the download tip. If one of the three is
    // missing, all keep the skin's visibility.
    if (openButton_ != nullptr && tip != nullptr && downloadTip != nullptr) {
        openButton_->SetVisible(canOpen_);
        tip->SetVisible(canOpen_);
        downloadTip->SetVisible(!canOpen_);
    }
}

void OpenFileDbClickDialog::Notify(TNotifyUI& msg) {
    // Other notifications end here and do not reach the base class.
    if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"OpenFile_Click_close_btn" || name == L"OpenFile_Click_cancel") {
        Close(0);
    } else if (name == L"OpenFile_Click_open") {
        Close(1);
    } else if (name == L"OpenFile_Click_save") {
        Close(2);
    }
}

LRESULT OpenFileDbClickDialog::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    return passiveCaptionHitTest(GetHWND(), m_PaintManager, lParam);
}

}  // namespace Vessa
