#pragma once
// The notice strip: a short, self-hiding notice in a coloured strip inside a host window (the main
// window's "mianFrame_NoticeArea" with its label "text_simpleNoticeMsg"). The object owns no
// window: a caller makes one over the host's paint manager, shows one notice and deletes it. The
// host hides the strip when its window timer 2 fires, 5000 ms after the last notice.
//
// Also the message-text look-ups that the strip and several pages share.
#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

// The host window's timer that hides the strip, and its time.
constexpr UINT_PTR kStripTimerId = 2;
constexpr UINT kStripTimeMs = 5000;

// The key's MSGDESC text of the message file, unformatted ("" when missing).
std::wstring lookupMsgDesc(const std::wstring& key);
// The key's MSGDESC text as a format of %s and %d filled from the arguments (formatMessageText):
// at most 1023 characters.
template <typename... Args>
std::wstring formatMsgDesc(const std::wstring& key, const Args&... arguments) {
    return formatMessageText(lookupMsgDesc(key), {MsgArgument(arguments)...});
}

class SimpleNoticeFrame {
public:
    explicit SimpleNoticeFrame(DuiLib::CPaintManagerUI* manager);
    virtual ~SimpleNoticeFrame();

    // The key's text formatted with the arguments (formatMsgDesc), shown with the type. Always 0.
    template <typename... Args>
    int showNotice(int type, const std::wstring& key, const Args&... arguments) {
        show(formatMsgDesc(key, arguments...), type);
        return 0;
    }
    // Shows the text (its first line, cut to the strip's width; the whole text as the tooltip) in
    // the colours of the notice type and starts the host's timer 2 again.
    void show(const std::wstring& text, int type);
    // The strip's sizes and place from the host window's size (the host calls it when its size
    // changes).
    void adjustPos();
    void hide();

    int availableWidth() const { return availableWidth_; }

private:
    // The part of the text the label shows and the label's width, measured in font 12.
    std::wstring fitStripText(const std::wstring& text, int* labelWidth) const;

    DuiLib::CPaintManagerUI* manager_;
    int availableWidth_ = 720;
};

}  // namespace Vessa
