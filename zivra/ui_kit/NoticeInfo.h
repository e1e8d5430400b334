#pragma once
// What a notice shows: its type and the keys of its title and text in the message file.
#include <string>

namespace Vessa {

// Notice types.
constexpr int kNoticeSuccess = 0;
constexpr int kNoticeMessage = 1;
constexpr int kNoticeConfirm = 2;
constexpr int kNoticeWarning = 3;
constexpr int kNoticeFailure = 4;

// Button modes: OK only, OK and Cancel, Yes and No.
constexpr int kButtonsOk = 0;
constexpr int kButtonsOkCancel = 1;
constexpr int kButtonsYesNo = 2;

// Show modes.
constexpr int kShowModeless = 0;
constexpr int kShowModal = 1;

struct NoticeInfo {
    int type = kNoticeMessage;
    std::wstring titleKey;  // MSGTITLE key; may be empty
    std::wstring textKey;   // MSGDESC key (the text itself in a modal confirm box)
};

}  // namespace Vessa
