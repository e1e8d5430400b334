#pragma once
// The chooser of the upload verb: the team-space root first, then the My Files root (only the
// latter selected and opened). The items belong to the two notifies it holds, which the picker
// asks about them; the mixed notify itself answers only for the roots.
#include <memory>

#include "filemenu/TeamspaceCommonFileDialogThriftNotify.h"

class MyFileTeamspaceMixedCommonFileDialogThriftNotify : public Vessa::ICommonFileDialogNotify {
public:
    MyFileTeamspaceMixedCommonFileDialogThriftNotify(int64_t userId, int language);
    ~MyFileTeamspaceMixedCommonFileDialogThriftNotify() override;

    int listRootItems(const Vessa::CommonFileDialogItemPtr& item, Vessa::CommonFileDialogItemList& items) override;
    std::wstring getItemIcon(const Vessa::CommonFileDialogItemPtr& item) override;
    int createFolder(const Vessa::CommonFileDialogItemPtr& parent, Vessa::CommonFileDialogItemPtr& created) override;
    int renameItem(const Vessa::CommonFileDialogItemPtr& item, const std::wstring& newName) override;
    bool isItemEnabled(const Vessa::CommonFileDialogItemPtr& item, int operation) override;
    bool isBelowRoot(const Vessa::CommonFileDialogItemPtr& item) override;
    bool extraQuery(const Vessa::CommonFileDialogItemPtr& item) override;
    int deleteItem(const Vessa::CommonFileDialogItemPtr& item) override;
    bool isLevelTwo(const Vessa::CommonFileDialogItemPtr& item) override;

private:
    std::unique_ptr<MyFileCommonFileDialogThriftNotify> myFiles_;
    std::unique_ptr<TeamspaceCommonFileDialogThriftNotify> teamspaces_;
};
