/*
 * Connects the hosts' DuiLib windows to functions of the host and builds parts of their skin text.
 * Notifications, destruction and custom messages go first to the host's function, if one is set,
 * and then to WindowImplBase; only a message that onMessage claims stops there. CreateControl
 * supplies PictureView for the skin, and that control paints a shared picture through GDI+.
 * ribbonButtonSkin returns skin text with such a picture in it, its id and label escaped by
 * skinAttribute.
 */
#include "tools/plughosts/HostFrame.h"

#include "platform/dui/GdiPlus.h"

namespace plughosts {

void PictureView::setPicture(std::shared_ptr<const dui::Picture> picture) {
    picture_ = std::move(picture);
    Invalidate();
}

void PictureView::PaintStatusImage(HDC hDC) {
    if (!picture_ || picture_->width <= 0 || picture_->height <= 0) return;
    Gdiplus::Bitmap bitmap(picture_->width, picture_->height);
    // The shared picture is const, so its pixels are copied into a bitmap of the same size for
    // each paint.
    if (dui::Picture* pixels = bitmap.writablePicture()) *pixels = *picture_;
    Gdiplus::Graphics graphics(hDC);
    const RECT where = GetPos();
    graphics.DrawImage(&bitmap, static_cast<int>(where.left), static_cast<int>(where.top),
                       static_cast<int>(where.right - where.left),
                       static_cast<int>(where.bottom - where.top));
}

HostFrame::HostFrame(std::wstring className, std::wstring skin)
    : className_(std::move(className)), skin_(std::move(skin)) {}

void HostFrame::InitWindow() {
    if (onInit) onInit(*this);
}

void HostFrame::Notify(DuiLib::TNotifyUI& msg) {
    if (onNotify) onNotify(*this, msg);
    WindowImplBase::Notify(msg);
}

DuiLib::CControlUI* HostFrame::CreateControl(LPCTSTR pstrClass) {
    if (std::wstring(pstrClass) == L"PictureView") return new PictureView;
    return nullptr;
}

LRESULT HostFrame::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (onDestroy) onDestroy(*this);
    return WindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
}

LRESULT HostFrame::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (onMessage && onMessage(*this, uMsg, wParam, lParam)) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

std::wstring hostText(LANGID language, const wchar_t* english, const wchar_t* chinese) {
    // Only 2052 itself selects Chinese; 1028, for example, gets the English text.
    return language == 2052 ? chinese : english;
}

std::wstring skinAttribute(const std::wstring& text) {
    std::wstring out;
    // One pass over the input, so the ampersand of an inserted entity is not escaped again.
    for (wchar_t c : text) {
        switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            case L'"':
                out += L"&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::wstring ribbonButtonSkin(const std::wstring& id, const std::wstring& label, bool enabled) {
    const std::wstring name = skinAttribute(id);
    // The side insets of 39 leave 110 - 78 = 32 for the picture's width. Picture and label ignore
    // the mouse, so clicks reach the floating button that covers the whole cell.
    return L"<VerticalLayout name=\"cell_" + name +
           L"\" width=\"110\" height=\"76\">"
           L"<VerticalLayout mouse=\"false\" inset=\"39,4,39,0\" height=\"40\"><PictureView name=\"img_" +
           name + L"\" width=\"32\" height=\"32\" mouse=\"false\"/></VerticalLayout><Label name=\"lbl_" +
           name + L"\" height=\"34\" mouse=\"false\" align=\"center\" textcolor=\"" +
           (enabled ? L"#FF222222" : L"#FFAAAAAA") + L"\" text=\"" + skinAttribute(label) +
           L"\"/><Button name=\"rb_" + name + L"\" float=\"true\" pos=\"0,0,110,76\" enabled=\"" +
           (enabled ? L"true" : L"false") + L"\"/></VerticalLayout>";
}

}  // namespace plughosts
