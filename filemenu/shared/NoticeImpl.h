#pragma once
// The plug-ins' notice box as its callers see it (NoticeFrame::getInstance gives it): a title, a
// caption and an icon by notice type, the message of a key of the message file (MSGDESC) with its
// %s and %d filled from the arguments, and OK only (button mode 0) or OK and Cancel.
#include <string>
#include <vector>

#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

class NoticeImpl {
public:
    virtual ~NoticeImpl() = default;
    // Shows the box and returns at once.
    virtual void show(int buttonMode, int type, const std::wstring& titleKey, const std::wstring& msgKey,
                      const std::vector<MsgArgument>& arguments = {}) = 0;
    // Shows the box and returns when it has been closed (which button closed it is not told).
    virtual void showModal(int buttonMode, int type, const std::wstring& titleKey, const std::wstring& msgKey,
                           const std::vector<MsgArgument>& arguments = {}) = 0;
};

}  // namespace Vessa
