// The team-space commands that open a dialog over the selected team space; the list is shown
// again when the dialog changed something on the server.
#include <vector>

#include "common/session/UserContext.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/teamspaces/TeamSpaceMgrImpl.h"
#include "zivra/pages/teamspaces/TeamspaceDialogs.h"
#include "zivra/pages/teamspaces/TeamspaceMemberMgr.h"

namespace Vessa {

bool TeamSpaceMgrImpl::openTeamSpaceDialog(const std::wstring& sender) {
    HWND parent = paintManager != nullptr ? paintManager->GetPaintWindow() : nullptr;
    int changed = 0;
    // A refresh while the dialog runs would rebuild the list under the selected membership.
    busy = true;
    if (sender == L"teamSpace_create") {
        TeamspaceCreate dialog(parent, userContext, paintManager);
        changed = dialog.show();
    } else if (sender == L"teamSpace_detail") {
        TeamspaceDetail dialog(parent, userContext, selectedMembership);
        changed = dialog.show();
    } else if (sender == L"teamSpace_delete") {
        TeamspaceDelete dialog(parent, userContext, selectedMembership);
        changed = dialog.show();
    } else if (sender == L"teamSpace_member_mgr" || sender == L"teamSpace_view_member") {
        // Whatever happened inside, the list shows the members' team spaces as they are now.
        auto* window = new TeamspaceMemberMgr(userContext, selectedMembership, paintManager);
        window->showModal();
        delete window;
        changed = 1;
    } else if (sender == L"teamSpace_change_owner") {
        TeamspaceChangeOwner dialog(parent, userContext, selectedMembership);
        changed = dialog.show();
    } else {
        busy = false;
        return false;
    }
    busy = false;
    if (changed != 1) return true;
    // The main window may have selected the new team space already, while the dialog was closing:
    // the reload keeps the tile that was selected.
    int64_t selected = 0;
    if (spaceTiles != nullptr) {
        const std::vector<int> rows = spaceTiles->GetSelects();
        if (rows.size() == 1) {
            if (auto* tile =
                    dynamic_cast<TeamSpaceTileLayoutListContainerElement*>(spaceTiles->GetItemAt(rows[0])))
                selected = tile->membership.teamspace.id;
        }
    }
    reloadSpaceList();
    for (int i = 0; selected != 0 && spaceTiles != nullptr && i < spaceTiles->GetCount(); ++i) {
        auto* tile = dynamic_cast<TeamSpaceTileLayoutListContainerElement*>(spaceTiles->GetItemAt(i));
        if (tile == nullptr || tile->membership.teamspace.id != selected) continue;
        selectedMembership = tile->membership;
        spaceTiles->SelectItem(i, false, true);
        break;
    }
    return true;
}

}  // namespace Vessa
