#pragma once
// What the cloud folder chooser shows of the user's team spaces, asked of the running client over
// its IPC service: the team-space root, the team spaces below it, their folders, and new folders
// where the user's rights allow them.
#include "filemenu/shared/chooser/MyFileCommonFileDialogThriftNotify.h"

// The same four fields; a new record starts as kind 2 (a folder inside a team space).
struct TeamspaceCommonFileDialogThriftData : MyFileCommonFileDialogThriftData {
    TeamspaceCommonFileDialogThriftData() { kind = 2; }
};

class TeamspaceCommonFileDialogThriftNotify : public MyFileCommonFileDialogThriftNotify {
public:
    TeamspaceCommonFileDialogThriftNotify(int64_t userId, int language);

    int listRootItems(const Vessa::CommonFileDialogItemPtr& item, Vessa::CommonFileDialogItemList& items) override;
    std::wstring getItemIcon(const Vessa::CommonFileDialogItemPtr& item) override;
    // A folder made directly in a team space needs the user's own member entry with the role
    // "auther", "manager" or "editor"; one in a team-space folder needs the edit right (0x10).
    // Anything else, a missing entry or list, or a failed query answers -7.
    int createFolder(const Vessa::CommonFileDialogItemPtr& parent, Vessa::CommonFileDialogItemPtr& created) override;
    bool isItemEnabled(const Vessa::CommonFileDialogItemPtr& item, int operation) override;
    // Every team space and team-space folder; not the root.
    bool isBelowRoot(const Vessa::CommonFileDialogItemPtr& item) override;
    // {fileId -1, ownerId -1, ownerType 0, kind 2}.
    std::shared_ptr<st_CommonFileDialogItemData> newItemData() override;

private:
    int listTeamspaces(Vessa::CommonFileDialogItemList& items);
};
