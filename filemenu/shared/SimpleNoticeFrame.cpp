/*
 * Shows a short coloured message in two controls of the host window's skin, looked up by name on
 * each call. A message key is first turned into text from the language's ini file, then takes the
 * same path as ready text: colour the strip, measure and cut the text with the paint DC, size the
 * label, show the strip and start the timer. Hiding depends on the host, which has to answer that
 * timer.
 */
#include "filemenu/shared/SimpleNoticeFrame.h"

#include "common/foundation/CInIHelper.h"
#include "common/foundation/Utility.h"
#include "platform/dui/Label.h"
#include "platform/dui/PaintManager.h"
#include "platform/messages/Messages.h"

namespace Vessa {

using namespace DuiLib;

namespace {

constexpr int kStripFont = 12;
// Room the label keeps beside its text: the cut is made this far before the limit, a cut text
// gets the first figure after it ("..." included), a whole text the second.
constexpr int kCutBeforeLimit = 52;
constexpr int kCutTextPadding = 12;
constexpr int kWholeTextPadding = 28;

// The module's language, chosen when the module loads, for the texts of showNotice.
const LanguageHelper& moduleLanguage() {
    static const LanguageHelper language(0);
    return language;
}
// Binding this reference at namespace scope runs moduleLanguage during the module's static
// initialisation, so the helper is built then and not by the first notice.
const LanguageHelper& loadedLanguage = moduleLanguage();

}  // namespace

SimpleNoticeFrame::SimpleNoticeFrame(CPaintManagerUI* hostManager) : manager_(hostManager) {}

void SimpleNoticeFrame::showNotice(int type, const std::wstring& msgKey,
                                   const std::vector<MsgArgument>& arguments) {
    CInIHelper ini(toWindowsPath(loadedLanguage.getMsgIniPath()));
    show(formatMessageText(ini.readString(L"MSGDESC", msgKey, L""), arguments), type);
}

void SimpleNoticeFrame::show(const std::wstring& text, int type) {
    CControlUI* label = manager_->FindControl(L"text_simpleNoticeMsg");
    CControlUI* strip = manager_->FindControl(L"mianFrame_NoticeArea");
    // Without both controls nothing is shown and no timer starts.
    if (label == nullptr || strip == nullptr) return;
    // Null when the control is not a label; colour and markup are then skipped, but text and width
    // are still set.
    auto* textLabel = static_cast<CLabelUI*>(label->GetInterface(L"Label"));
    if (type == 4) {
        strip->SetBkColor(0xFFFCDDD7);
        if (textLabel != nullptr) textLabel->SetTextColor(0xFFCC4400);
    } else if (type == 3) {
        strip->SetBkColor(0xFFFED62F);
    } else {
        strip->SetBkColor(0xFFDAF0CC);
        if (textLabel != nullptr) textLabel->SetTextColor(0xFF276600);
    }
    int width = 0;
    const std::wstring shown = elideText(text, width);
    if (textLabel != nullptr) textLabel->SetShowHtml(true);
    label->SetText((L"{f 12}" + shown + L"{/f}").c_str());
    // The tooltip gets the full text, including what the cut or a line break dropped from the
    // label.
    label->SetToolTip(text.c_str());
    label->SetFixedWidth(width);
    strip->SetVisible(true);
    // Setting a timer with the same window and id replaces the pending one, so a second notice
    // gets its full time.
    SetTimer(manager_->GetPaintWindow(), kHideTimerId, kHideAfterMs, nullptr);
}

void SimpleNoticeFrame::hide() {
    if (CControlUI* strip = manager_->FindControl(L"mianFrame_NoticeArea")) strip->SetVisible(false);
}

std::wstring SimpleNoticeFrame::elideText(const std::wstring& text, int& width) const {
    HDC dc = manager_->GetPaintDC();
    TFontInfo* font = manager_->GetFontInfo(kStripFont);
    HGDIOBJ previous = SelectObject(dc, font != nullptr ? reinterpret_cast<HGDIOBJ>(font->hFont) : nullptr);
    // With widthLimit_ at 720 this is 720 - 52 = 668 pixels.
    const int limit = widthLimit_ - kCutBeforeLimit;
    std::wstring shown;
    int fitted = 0;
    bool cut = false;
    // Measures ever longer prefixes and keeps the last one that fits. If 660 pixels fit and the
    // next character passes 668, the result is that prefix with "..." and width 660 + 12 = 672; a
    // whole line of 300 pixels gets 328. Stopping at a line break does not count as a cut, and
    // empty text gives width 28.
    for (size_t length = 1; length <= text.size() && text[length - 1] != L'\n'; ++length) {
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(length), &extent);
        if (extent.cx > limit) {
            cut = true;
            break;
        }
        fitted = extent.cx;
        shown.assign(text, 0, length);
    }
    // The DC comes from the paint manager, so its earlier font is put back.
    if (previous != nullptr) SelectObject(dc, previous);
    if (cut) {
        shown += L"...";
        width = fitted + kCutTextPadding;
    } else {
        width = fitted + kWholeTextPadding;
    }
    return shown;
}

}  // namespace Vessa
