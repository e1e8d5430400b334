#pragma once
// The folder picker over team spaces: either the user's team spaces, each with its folders below
// (mode 0), or one team space only (mode 1, for copying and moving inside it). Its entries carry
// the team space's context, so that what the picker lists and creates acts on that storage. The
// enabled-state rule here offers no OK on any entry: the pickers of the file pages that choose a
// target derive from this class with a rule of their own.
#include "zivra/controls/MyFileCommonFileDialogNotify.h"

namespace Vessa {

// The data of a team-space picker entry. Its kind lives in the level field the picker already
// knows: 0 the top entry of all team spaces, 1 a team space (its root), 2 a folder inside one.
struct TeamspaceCommonFileDialogData : public st_CommonFileDialogItemData {
    static constexpr int kAllSpaces = 0;
    static constexpr int kSpace = 1;
    static constexpr int kInside = 2;
    TeamspaceCommonFileDialogData() { level = kInside; }
};

class TeamspaceCommonFileDialogNotify : public MyFileCommonFileDialogNotify {
public:
    // The context it works for (not owned; a team space's in mode 1, the signed-in user's in
    // mode 0), the UI language id, the mode.
    TeamspaceCommonFileDialogNotify(UserContext* userContext, int language, int mode);

    int listRootItems(const CommonFileDialogItemPtr& item, CommonFileDialogItemList& items) override;
    std::wstring getItemIcon(const CommonFileDialogItemPtr& item) override;
    bool isItemEnabled(const CommonFileDialogItemPtr& item, int operation) override;
    bool isBelowRoot(const CommonFileDialogItemPtr& item) override;
    bool isLevelTwo(const CommonFileDialogItemPtr& item) override;
    std::shared_ptr<st_CommonFileDialogItemData> newItemData() override;

    int mode() const { return mode_; }

protected:
    // The user's team spaces (the first 100 by team role), each an expandable team-space entry;
    // DIALOG_RESULT_LIST_FAILED when the server's list could not be read.
    int listTeamSpaces(CommonFileDialogItemList& items);
    static int kindOf(const CommonFileDialogItemPtr& item);

private:
    int mode_;
};

// The result callback the pages hand the picker: after OK the kept list holds the chosen entries;
// any other end leaves it as it was.
void onPickerResult(const CommonFileDialogItemList& chosen);
const CommonFileDialogItemList& lastPickerResult();

}  // namespace Vessa
