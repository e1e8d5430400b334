#pragma once
// The folder picker over the signed-in user's own files: copy or move into them, extract an archive
// into a folder. One root (the user's files, id 0); a node's children are the first page of its
// listing on the server, folders first, each group by name.
#include <string>

#include "zivra/controls/ICommonFileDialogNotify.h"

namespace Vessa {

class MyFileCommonFileDialogNotify : public ICommonFileDialogNotify {
public:
    // The context is not owned and must outlive the picker; language is 2052 or 2057, the language
    // of the page that opens the picker, and chooses the default names.
    MyFileCommonFileDialogNotify(UserContext* userContext, int language);
    ~MyFileCommonFileDialogNotify() override;

    int listRootItems(const CommonFileDialogItemPtr& item, CommonFileDialogItemList& items) override;
    std::wstring getItemIcon(const CommonFileDialogItemPtr& item) override;
    int createFolder(const CommonFileDialogItemPtr& parent, CommonFileDialogItemPtr& created) override;
    int renameItem(const CommonFileDialogItemPtr& item, const std::wstring& newName) override;
    // Create, copy and move on every folder but a computer folder; OK never.
    bool isItemEnabled(const CommonFileDialogItemPtr& item, int operation) override;
    // Removes the folder.
    int deleteItem(const CommonFileDialogItemPtr& item) override;

    // Appends the children of a folder item: at most the first 1000.
    int loadChildren(const CommonFileDialogItemPtr& item, CommonFileDialogItemList& items);

protected:
    UserContext* userContext_;
    int language_;
};

}  // namespace Vessa
