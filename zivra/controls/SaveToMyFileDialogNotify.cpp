/*
 * Limits the inherited picker to folders as save targets and hands the chosen one to the caller
 * through a list shared by the whole program.
 */
#include "zivra/controls/SaveToMyFileDialogNotify.h"

namespace Vessa {

SaveToMyFileDialogNotify::SaveToMyFileDialogNotify(UserContext* userContext, int language)
    : MyFileCommonFileDialogNotify(userContext, language) {}

bool SaveToMyFileDialogNotify::isItemEnabled(const CommonFileDialogItemPtr& item, int operation) {
    if (!item || !item->data || item->kind == KIND_COMPUTER) return false;
    // Refused before the folder test, so copy and move stay off even on folders.
    if (operation == OPERATION_COPY || operation == OPERATION_MOVE) return false;
    return item->isFile == 0;
}

CommonFileDialogItemList& singleChoiceItems() {
    // Lives until the program ends, so an earlier choice stays until a new one replaces it.
    static CommonFileDialogItemList chosen;
    return chosen;
}

void receiveSingleChoice(const CommonFileDialogItemList& chosen) {
    if (chosen.size() != 1) return;
    CommonFileDialogItemList& kept = singleChoiceItems();
    kept.clear();
    kept.push_back(chosen.front());
}

}  // namespace Vessa
