#pragma once
// The table test of the program's notification maps: for a window, which handler of its map (or
// of the maps of its bases) a notification of each type reaches, so that one table of rows, one
// per window, checks every map of the program. Each window that gets a map adds its row with the
// handlers its table names; every type it does not name must reach no handler.
#include <string>
#include <utility>
#include <vector>

#include "platform/dui/Dui.h"

namespace zivratest {

// The map a window class declares (protected in the class): NotifyMapOf<Window>::get().
template <typename Window>
struct NotifyMapOf : Window {
    static const DuiLib::DUI_MSGMAP* get() { return &Window::messageMap; }
};

// The handler entry that the map chain gives a notification of the type from a sender of that
// name (the first entry of equal type whose control name is empty or equal, the class's own map
// before its bases'); null when no entry takes it.
DuiLib::DUI_PMSG handlerInMap(const DuiLib::DUI_MSGMAP* map, const std::wstring& type,
                              const std::wstring& sender);

// Every notification type a window of the program can receive: the library's and the program's
// controls' own.
const std::vector<std::wstring>& notificationTypes();

// One window's row: its map and the handler each type it routes reaches.
struct NotifyMapRow {
    std::string window;
    const DuiLib::DUI_MSGMAP* map;
    std::vector<std::pair<std::wstring, DuiLib::DUI_PMSG>> routes;
};

// Checks the row for every notification type, from a sender with each of the given names: the
// routed types reach their handler, every other type reaches none.
void expectNotifyRoutes(const NotifyMapRow& row, const std::vector<std::wstring>& senders);

}  // namespace zivratest
