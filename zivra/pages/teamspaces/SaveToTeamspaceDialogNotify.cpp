#include "zivra/pages/teamspaces/SaveToTeamspaceDialogNotify.h"

namespace Vessa {

SaveToTeamspaceDialogNotify::SaveToTeamspaceDialogNotify(UserContext* teamspaceContext, int language,
                                                         int purpose)
    : TeamspaceCommonFileDialogNotify(teamspaceContext, language, purpose), purpose_(purpose) {}

bool SaveToTeamspaceDialogNotify::isItemEnabled(const CommonFileDialogItemPtr& item, int operation) {
    if (!item || !item->data) return false;
    if (operation == OPERATION_MOVE || operation == OPERATION_COPY) return false;
    // A new picker item counts as a file until its maker says it is a folder.
    return item->isFile == 0;
}

}  // namespace Vessa
