/*
 * Shows a notice by changing controls that already exist in the host window, which it finds by
 * name on each call. show picks the colours, has the text cut to the available width, makes the
 * strip visible and starts the host's timer. adjustPos places the strip and records the available
 * width that later calls of show on the same object use. A missing control makes show, hide and
 * adjustPos do nothing.
 */
#include "zivra/controls/SimpleNoticeFrame.h"

#include "common/foundation/CInIHelper.h"
#include "common/foundation/Utility.h"
#include "zivra/controls/NoticeInfo.h"

namespace Vessa {

using namespace DuiLib;

namespace {

constexpr int kStripFont = 12;
// Room the label keeps beside its text: after a cut ("..." is appended), and after a whole text.
constexpr int kCutReserve = 52;
constexpr int kCutPadding = 12;
constexpr int kWholePadding = 28;

struct StripLook {
    DWORD background;
    DWORD text;  // 0: the label keeps its colour
};

StripLook lookOf(int type) {
    if (type == kNoticeFailure) return {0xFFFCDDD7, 0xFFCC4400};
    if (type == kNoticeWarning) return {0xFFFED62F, 0};
    // Any type other than failure and warning gets this look.
    return {0xFFDAF0CC, 0xFF276600};
}

}  // namespace

std::wstring lookupMsgDesc(const std::wstring& key) {
    // The path is asked for and the helper built on each call; nothing is cached here.
    CInIHelper ini(toWindowsPath(processLanguage().getMsgIniPath()));
    return ini.readString(L"MSGDESC", key, L"");
}

SimpleNoticeFrame::SimpleNoticeFrame(CPaintManagerUI* manager) : manager_(manager) {}

SimpleNoticeFrame::~SimpleNoticeFrame() = default;

void SimpleNoticeFrame::show(const std::wstring& text, int type) {
    CControlUI* label = manager_->FindControl(L"text_simpleNoticeMsg");
    CControlUI* strip = manager_->FindControl(L"mianFrame_NoticeArea");
    // Returns before the timer is set, so nothing is left running for a strip that was not shown.
    if (label == nullptr || strip == nullptr) return;
    const StripLook look = lookOf(type);
    strip->SetBkColor(look.background);
    auto* textLabel = static_cast<CLabelUI*>(label->GetInterface(L"Label"));
    if (textLabel != nullptr && look.text != 0) textLabel->SetTextColor(look.text);
    int width = 0;
    const std::wstring shown = fitStripText(text, &width);
    // The markup asks for font 12, the font fitStripText measures with; the two must stay the same
    // or the label width no longer fits the text.
    label->SetText((L"{f 12}" + shown + L"{/f}").c_str());
    label->SetToolTip(text.c_str());
    strip->SetVisible(true);
    if (textLabel != nullptr) textLabel->SetShowHtml(true);
    label->SetFixedWidth(width);
    // A new notice within the time starts it again.
    SetTimer(manager_->GetPaintWindow(), kStripTimerId, kStripTimeMs, nullptr);
}

std::wstring SimpleNoticeFrame::fitStripText(const std::wstring& text, int* labelWidth) const {
    HDC dc = manager_->GetPaintDC();
    TFontInfo* font = manager_->GetFontInfo(kStripFont);
    // Without the font SelectObject gets null and returns null: the text is then measured with the
    // font already in the context, and nothing is put back at the end.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font != nullptr ? font->hFont : nullptr));
    std::wstring shown;
    int width = 0;
    bool cut = false;
    const wchar_t* start = text.c_str();
    // Only the first line is shown.
    for (const wchar_t* at = start; *at != L'\0' && *at != L'\n';) {
        const wchar_t* next = CharNextW(at);
        SIZE extent{};
        // Measures the whole text from the start up to next, not the single character, so
        // extent.cx is the full width so far.
        GetTextExtentPoint32W(dc, start, static_cast<int>(next - start), &extent);
        // With 720 available the limit is 668: a text 668 wide still fits, and the character that
        // makes it 669 is left out and replaced by the dots.
        if (extent.cx > availableWidth_ - kCutReserve) {
            shown += L"...";
            cut = true;
            break;
        }
        shown.append(at, next);
        // Stays at the last width that fitted. A whole text 300 wide gives a label of 328; one cut
        // at 660 gives 672.
        width = extent.cx;
        at = next;
    }
    if (previous != nullptr) SelectObject(dc, previous);
    *labelWidth = width + (cut ? kCutPadding : kWholePadding);
    return shown;
}

void SimpleNoticeFrame::adjustPos() {
    CControlUI* left = manager_->FindControl(L"leftRegion_verticalLayout");
    CControlUI* header = manager_->FindControl(L"mainframe_header");
    CControlUI* strip = manager_->FindControl(L"mianFrame_NoticeArea");
    CControlUI* label = manager_->FindControl(L"text_simpleNoticeMsg");
    if (left == nullptr || header == nullptr || strip == nullptr || label == nullptr) return;
    WINDOWINFO info{};
    // GetWindowInfo needs the structure's size filled in before the call.
    info.cbSize = sizeof info;
    if (!GetWindowInfo(manager_->GetPaintWindow(), &info)) return;
    const int windowWidth = info.rcWindow.right - info.rcWindow.left;
    const int windowHeight = info.rcWindow.bottom - info.rcWindow.top;
    const int leftWidth = left->GetFixedWidth();
    const int headerHeight = header->GetFixedHeight();
    const int stripHeight = strip->GetFixedHeight();
    strip->SetFixedWidth(windowWidth - leftWidth - 1);
    label->SetFixedWidth(windowWidth - leftWidth - 40);
    label->SetMinWidth(windowWidth - leftWidth - 40);
    // Kept in this object only; one whose adjustPos has not run works with 720.
    availableWidth_ = windowWidth - leftWidth;
    // Left, top, right, bottom. A window of 1000 by 700 with a left region of 200, a header of 60
    // and a strip of 30 gives "0,610,799,640".
    const std::wstring pos = L"0," + std::to_wstring(windowHeight - headerHeight - stripHeight) + L"," +
                             std::to_wstring(windowWidth - leftWidth - 1) + L"," +
                             std::to_wstring(windowHeight - headerHeight);
    strip->SetAttribute(L"pos", pos.c_str());
}

void SimpleNoticeFrame::hide() {
    if (CControlUI* strip = manager_->FindControl(L"mianFrame_NoticeArea")) strip->SetVisible(false);
}

}  // namespace Vessa
