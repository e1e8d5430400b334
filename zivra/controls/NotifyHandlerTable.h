#pragma once
// The second routing of a dialog's control notifications: a table from a key made of the sender's
// control name, "_" and the notification type ("shareFrame_users_textchanged") to the handler
// of that key. The dialog's constructor fills it and its dispatch operation runs it; the key must
// match exactly, and a notification without an entry does nothing.
#include <functional>
#include <map>
#include <string>

#include "platform/dui/Dui.h"

namespace Vessa {

class NotifyHandlerTable {
public:
    typedef std::function<void(DuiLib::TNotifyUI&)> Handler;

    // The key of a notification: the sender's name (empty without a sender), "_", the type.
    static std::wstring keyOf(const DuiLib::TNotifyUI& msg);

    // Registers the handler under the key, in place of one registered before.
    void add(const std::wstring& key, Handler handler);
    bool contains(const std::wstring& key) const { return handlers_.count(key) != 0; }
    // Runs the handler of the notification's key; false when there is none.
    bool dispatch(DuiLib::TNotifyUI& msg) const;

private:
    std::map<std::wstring, Handler> handlers_;
};

}  // namespace Vessa
