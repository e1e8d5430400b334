#pragma once
// The folder picker for saving items of My Files into a team space: the signed-in user's team
// spaces are the roots, their folders below, listed as every team-space picker lists them. An
// entry is offered as a target only when the server grants the user writing there: the rights
// stay the server's, the picker only shows them.
#include <map>
#include <mutex>

#include "zivra/pages/teamspaces/TeamspaceCommonFileDialogNotify.h"

namespace Vessa {

class TransToTeamspaceDialogNotify : public TeamspaceCommonFileDialogNotify {
public:
    // The signed-in user's context (not owned), the language id and the picker's purpose (0 saving
    // from My Files).
    TransToTeamspaceDialogNotify(UserContext* userContext, int language, int purpose);

    // With an empty item: one root per team space of the user (its root folder, in a context of
    // the space). Else the item's folders, each with the permission word the server gives it.
    int listRootItems(const CommonFileDialogItemPtr& item, CommonFileDialogItemList& items) override;
    // Only entries with their data, a permission word that grants writing, below a root, for a
    // check other than copy (2) or move (4).
    bool isItemEnabled(const CommonFileDialogItemPtr& item, int operation) override;

    // The permission word the listing gave the entry (0 when none was read).
    int permissionOf(const CommonFileDialogItemPtr& item) const;

private:
    int purpose_;
    // Listings may run on the picker's worker thread.
    mutable std::mutex lock_;
    std::map<const st_CommonFileDialogItemData*, int> permissions_;
};

}  // namespace Vessa
