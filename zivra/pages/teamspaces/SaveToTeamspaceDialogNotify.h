#pragma once
// The folder picker for choosing a folder of one team space (restoring trash items of that team
// space into a folder): the team space's tree, as every team-space picker of one team space lists
// it, where only folders that carry node data are chosen, for create and OK, never for copy or
// move.
#include "zivra/pages/teamspaces/TeamspaceCommonFileDialogNotify.h"

namespace Vessa {

class SaveToTeamspaceDialogNotify : public TeamspaceCommonFileDialogNotify {
public:
    // The team space's context (not owned), the language id and the picker's purpose (1 saving:
    // the picker then shows that team space alone).
    SaveToTeamspaceDialogNotify(UserContext* teamspaceContext, int language, int purpose);

    bool isItemEnabled(const CommonFileDialogItemPtr& item, int operation) override;

    int purpose() const { return purpose_; }

private:
    int purpose_;
};

}  // namespace Vessa
