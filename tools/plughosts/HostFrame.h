#pragma once
// The small windows of the hosts: a frame built from a skin text (with the picture control below
// among its controls), whose notifications go to a function of the host, and the texts of the
// hosts in the two languages they speak.
#include <functional>
#include <memory>
#include <string>

#include "platform/dui/Dui.h"
#include "platform/dui/Picture.h"
#include "platform/hostinfo/Locale.h"

namespace plughosts {

// A control that draws a picture (a plug-in's menu bitmap or button image) at its own size, as
// the element <PictureView name=".." width=".." height=".."/>.
class PictureView : public DuiLib::CControlUI {
public:
    LPCTSTR GetClass() const override { return L"PictureViewUI"; }
    void setPicture(std::shared_ptr<const dui::Picture> picture);
    const std::shared_ptr<const dui::Picture>& picture() const { return picture_; }
    void PaintStatusImage(HDC hDC) override;

private:
    std::shared_ptr<const dui::Picture> picture_;
};

class HostFrame : public DuiLib::WindowImplBase {
public:
    HostFrame(std::wstring className, std::wstring skin);

    std::function<void(HostFrame&)> onInit;
    std::function<void(HostFrame&, DuiLib::TNotifyUI&)> onNotify;
    // The window is gone (WM_DESTROY); the object is deleted by its owner.
    std::function<void(HostFrame&)> onDestroy;
    // Messages of the host's own (true: handled).
    std::function<bool(HostFrame&, UINT, WPARAM, LPARAM)> onMessage;

    DuiLib::CPaintManagerUI& manager() { return m_PaintManager; }
    DuiLib::CControlUI* find(const wchar_t* name) { return m_PaintManager.FindControl(name); }
    template <class T>
    T* findAs(const wchar_t* name) {
        return dynamic_cast<T*>(find(name));
    }

    LPCTSTR GetWindowClassName() const override { return className_.c_str(); }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L""; }
    DuiLib::CDuiString GetSkinFile() override { return skin_.c_str(); }

private:
    std::wstring className_;
    std::wstring skin_;
};

// A text of the hosts in the language (2052: Chinese, else English).
std::wstring hostText(LANGID language, const wchar_t* english, const wchar_t* chinese);
// Text escaped for an attribute of a skin.
std::wstring skinAttribute(const std::wstring& text);
// A ribbon button of the skins (110 x 76): the picture "img_<id>" above the label "lbl_<id>",
// with the clickable button "rb_<id>" over both; a disabled one is greyed and takes no click.
std::wstring ribbonButtonSkin(const std::wstring& id, const std::wstring& label, bool enabled);

}  // namespace plughosts
