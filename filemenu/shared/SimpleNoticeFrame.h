#pragma once
// The plug-ins' one-line notice strip inside a host window: the host's skin holds the strip
// "mianFrame_NoticeArea" with its label "text_simpleNoticeMsg". A notice shows the first line of
// its text, cut with "..." where it would pass 668 pixels, coloured by type (4 failure, 3 warning,
// any other success), and starts timer 2 (5000 ms) on the host's window: the host calls hide when
// it fires. The texts of showNotice come from the message file of the language the module chose
// when it loaded. This is the plug-ins' own strip, never linked together with the client's.
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace DuiLib {
class CPaintManagerUI;
}

namespace Vessa {

class SimpleNoticeFrame {
public:
    static constexpr UINT kHideTimerId = 2;
    static constexpr UINT kHideAfterMs = 5000;

    explicit SimpleNoticeFrame(DuiLib::CPaintManagerUI* hostManager);

    // The MSGDESC text of the key with its %s and %d filled from the arguments, then show.
    void showNotice(int type, const std::wstring& msgKey, const std::vector<MsgArgument>& arguments = {});
    void show(const std::wstring& text, int type);
    void hide();

private:
    // The first line of the text as far as it fits, and the label's width for it.
    std::wstring elideText(const std::wstring& text, int& width) const;

    DuiLib::CPaintManagerUI* manager_;
    int widthLimit_ = 720;
};

}  // namespace Vessa
