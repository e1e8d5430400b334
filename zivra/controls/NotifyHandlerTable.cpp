/*
 * Stores one handler per key and looks it up by the key built from each incoming notification.
 */
#include "zivra/controls/NotifyHandlerTable.h"

#include <utility>

namespace Vessa {

std::wstring NotifyHandlerTable::keyOf(const DuiLib::TNotifyUI& msg) {
    std::wstring key;
    if (msg.pSender != nullptr) key = msg.pSender->GetName().GetData();
    key += L"_";
    key += msg.sType.GetData();
    return key;
}

void NotifyHandlerTable::add(const std::wstring& key, Handler handler) {
    handlers_[key] = std::move(handler);
}

bool NotifyHandlerTable::dispatch(DuiLib::TNotifyUI& msg) const {
    const auto found = handlers_.find(keyOf(msg));
    // An empty handler counts as no entry, because calling an empty std::function throws.
    if (found == handlers_.end() || !found->second) return false;
    found->second(msg);
    return true;
}

}  // namespace Vessa
