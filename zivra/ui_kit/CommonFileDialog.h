#pragma once
// The cloud folder picker: a window with a tree filled lazily through the owner's notify (the
// picker knows nothing of the server), where the user chooses folders (and files where the owner
// allows them) as the target of an upload, a save, an unzip, a copy or a move, creates a folder
// under the selected node and renames a node in place. The chosen items go to the caller's result
// callback. The layout is the caller's skin file; the controls named in the source must be in it
// (a missing one is skipped).
#include <functional>
#include <memory>
#include <string>

#include "platform/dui/Dui.h"
#include "zivra/controls/ICommonFileDialogNotify.h"

namespace Vessa {

class CommonFileDialog {
public:
    class Impl;
    typedef std::function<void(const CommonFileDialogItemList& items)> ResultCallback;

    // A new picker (the caller deletes it). rootItem may be empty: the notify then gives the roots.
    static CommonFileDialog* create(const std::wstring& skinFolder, HWND parent, const std::wstring& okText,
                                    const std::wstring& windowClassName, const std::wstring& windowTitle,
                                    const std::wstring& titleText, const std::wstring& titleTooltip,
                                    const std::wstring& skinFile, const CommonFileDialogItemPtr& rootItem);
    virtual ~CommonFileDialog();

    // Option bits: 1 folders only, 2 several nodes selectable, 8 the cancel button shown (default 14).
    virtual void setOption(int options);
    // The picker owns the notify: the one held so far is deleted (null keeps none).
    virtual void setNotify(ICommonFileDialogNotify* notify);
    // Shows the window modeless; nothing happens when it cannot be created.
    virtual void show(ResultCallback callback);
    // Runs the window modally in a mode (2, 3, 4, 8, 10: which buttons show): 0 after OK, copy or
    // move, -1 after cancel or close, -5 when the window cannot be created.
    virtual int showModal(ResultCallback callback, int mode);
    // -1 when neither copy nor move was pressed, 0 copy, 1 move.
    virtual int getResult();

    // The window part, for tests that look inside.
    Impl* windowPart() const { return impl_.get(); }

private:
    CommonFileDialog();
    std::shared_ptr<Impl> impl_;
};

// One row of the picker's tree.
class CommonFileDialogTreeNode : public DuiLib::CTreeNodeUI {
public:
    CommonFileDialogTreeNode();

    const CommonFileDialogItemPtr& item() const { return item_; }
    void setItem(const CommonFileDialogItemPtr& item) { item_ = item; }
    bool isExpandedFlag() const { return expanded_; }
    void setExpandedFlag(bool expanded) { expanded_ = expanded; }
    bool isSeveralSelectable() const { return severalSelectable_; }
    void setSeveralSelectable(bool several) { severalSelectable_ = several; }
    bool isRenamable() const { return renamable_; }
    void setRenamable(bool renamable) { renamable_ = renamable; }
    bool isNewFolder() const { return newFolder_; }
    void setNewFolder(bool newFolder) { newFolder_ = newFolder; }
    // The name a rename at the end of an edit gave the item on the server (null: none yet).
    const std::wstring* committedName() const { return hasCommittedName_ ? &committedName_ : nullptr; }
    void setCommittedName(const std::wstring& name) {
        committedName_ = name;
        hasCommittedName_ = true;
    }

    // The expanded flag is what the tree asks.
    bool IsExpanded() const override { return expanded_; }
    // Removes every child node.
    void RemoveAll() override;
    void DoEvent(DuiLib::TEventUI& event) override;

private:
    CommonFileDialogItemPtr item_;
    bool expanded_ = false;
    bool severalSelectable_ = true;
    bool renamable_ = false;
    bool newFolder_ = false;
    std::wstring committedName_;
    bool hasCommittedName_ = false;
};

// A name edit without the rename checks: it passes the mouse to its row until it takes it, shows a
// black border while focused, and reports Return as "return".
class CNameEditUI : public DuiLib::CRichEditUI {
public:
    void DoEvent(DuiLib::TEventUI& event) override;
    HRESULT TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plresult) override;
};

}  // namespace Vessa
