/*
 * Looks up notification handlers by walking message maps as data, without a window or a real
 * notification. expectNotifyRoutes() asks handlerInMap() about each listed type and sender and
 * compares the answer with the row, where a type without a route expects null. The type list
 * therefore sets how far the check reaches, and a new type has to be added there.
 */
#include "zivra/testkit/NotifyMapTable.h"

#include <gtest/gtest.h>

#include "platform/text/Text.h"

namespace zivratest {

DuiLib::DUI_PMSG handlerInMap(const DuiLib::DUI_MSGMAP* map, const std::wstring& type,
                              const std::wstring& sender) {
    // Goes from the class's own map to its bases' and ends at a map without a base function.
    for (; map != nullptr; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const DuiLib::DUI_MSGMAP_ENTRY* entry = map->lpEntries;
             entry && entry->nSig != DuiLib::DuiSig_end; ++entry) {
            if (entry->sMsgType == nullptr || type != entry->sMsgType) continue;
            // An entry without a control name, null or empty, takes the type from any sender.
            if (entry->sCtrlName != nullptr && entry->sCtrlName[0] != L'\0' && sender != entry->sCtrlName)
                continue;
            // A matching entry with another signature or no function does not end the search.
            if (entry->nSig == DuiLib::DuiSig_vn && entry->pfn) return entry->pfn;
        }
    }
    return nullptr;
}

const std::vector<std::wstring>& notificationTypes() {
    static const std::vector<std::wstring> types = {
        L"click",
        L"headerclick",
        L"selectchanged",
        L"itemselect",
        L"itemclick",
        L"itemdbclick",
        L"mouseenter",
        L"mouseleave",
        L"textchanged",
        L"return",
        L"killfocus",
        L"setfocus",
        L"link",
        L"menu",
        L"menuadded",
        L"menuitemclick",
        L"notifyiconevent",
        L"itemselectall",
        L"back",
        L"itemDragMove",
        L"itemDragCopy",
        L"itemDragFile",
        L"selectItemChanged",
        L"itemdelete",
        L"nextPage",
        L"listselectall",
        L"richeditcharacterexcced",
        L"richeditinvalidcharacter",
        L"richeditrestornormal",
        L"buttondown",
    };
    return types;
}

void expectNotifyRoutes(const NotifyMapRow& row, const std::vector<std::wstring>& senders) {
    for (const std::wstring& type : notificationTypes()) {
        DuiLib::DUI_PMSG expected = nullptr;
        // Should a row name a type twice, the later route counts.
        for (const auto& route : row.routes)
            if (route.first == type) expected = route.second;
        for (const std::wstring& sender : senders) {
            EXPECT_EQ(handlerInMap(row.map, type, sender), expected)
                << row.window << ": \"" << zplat::wideToUtf8(type) << "\" from \""
                << zplat::wideToUtf8(sender) << "\""
                << (expected ? " reaches another handler" : " reaches a handler");
        }
    }
    // A route the table names must be a type of the list, or it was never checked.
    for (const auto& route : row.routes) {
        bool known = false;
        for (const std::wstring& type : notificationTypes()) known = known || type == route.first;
        EXPECT_TRUE(known) << row.window << ": " << zplat::wideToUtf8(route.first) << " is not a listed type";
    }
}

}  // namespace zivratest
