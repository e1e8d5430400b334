#pragma once
// The folder picker for saving into the signed-in user's own files (from the message centre, from
// files shared with the user, from team spaces, and restoring trash items to a folder): the same
// tree as the copy and move picker, offering only create and OK, and only on folders.
#include "zivra/controls/MyFileCommonFileDialogNotify.h"

namespace Vessa {

class SaveToMyFileDialogNotify : public MyFileCommonFileDialogNotify {
public:
    SaveToMyFileDialogNotify(UserContext* userContext, int language);

    bool isItemEnabled(const CommonFileDialogItemPtr& item, int operation) override;
};

// The result callback of the save-to picker: when exactly one item was chosen, the list of chosen
// items becomes that item alone; none or several leave it as it was.
void receiveSingleChoice(const CommonFileDialogItemList& chosen);
// The list receiveSingleChoice fills (empty at program start); the caller reads the save target
// from its single item.
CommonFileDialogItemList& singleChoiceItems();

}  // namespace Vessa
