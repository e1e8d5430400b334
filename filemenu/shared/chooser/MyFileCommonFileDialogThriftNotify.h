#pragma once
// What the cloud folder chooser shows of the user's own files, asked of the running client over
// its IPC service: the My Files root, the children of a folder, new folders and renames.
//
// Every item made here carries MyFileCommonFileDialogThriftData (or the team-space notify's
// record of the same fields). The rule shared by the chooser's notifies: while the client's
// single-instance event exists but its session is not online, the service counts as unavailable
// (-2 for listings, -1 for changes); without the event the call goes on and fails as unreachable.
#include <cstdint>
#include <memory>
#include <string>

#include "zivra/controls/ICommonFileDialogNotify.h"

// The cloud side of an item of the chooser.
struct MyFileCommonFileDialogThriftData : st_CommonFileDialogItemData {
    // The cloud folder; 0 the owner's root, -1 none.
    int64_t fileId = -1;
    // The user id for My Files, the team space's id for team-space items.
    int64_t ownerId = -1;
    // Sent to the IPC service: 1 My Files, 2 team space.
    int32_t ownerType = 0;
    // 0 a root; 1 a My Files folder or a team space; 2 a folder inside a team space.
    int32_t kind = 1;
};

// The record of a cloud item, or null when the item has none. Every item of this chooser is made
// by its notifies, so its data is always this record (the base record has no type information).
std::shared_ptr<MyFileCommonFileDialogThriftData> cloudItemData(const Vessa::CommonFileDialogItemPtr& item);

class MyFileCommonFileDialogThriftNotify : public Vessa::ICommonFileDialogNotify {
public:
    MyFileCommonFileDialogThriftNotify(int64_t userId, int language);

    int listRootItems(const Vessa::CommonFileDialogItemPtr& item, Vessa::CommonFileDialogItemList& items) override;
    std::wstring getItemIcon(const Vessa::CommonFileDialogItemPtr& item) override;
    int createFolder(const Vessa::CommonFileDialogItemPtr& parent, Vessa::CommonFileDialogItemPtr& created) override;
    int renameItem(const Vessa::CommonFileDialogItemPtr& item, const std::wstring& newName) override;
    bool isItemEnabled(const Vessa::CommonFileDialogItemPtr& item, int operation) override;
    // Whether the item may be chosen: every folder but a "computer" one.
    bool isBelowRoot(const Vessa::CommonFileDialogItemPtr& item) override;
    bool extraQuery(const Vessa::CommonFileDialogItemPtr& item) override;
    int deleteItem(const Vessa::CommonFileDialogItemPtr& item) override;
    bool isLevelTwo(const Vessa::CommonFileDialogItemPtr& item) override;
    // {fileId -1, ownerId -1, ownerType 0, kind 1}.
    std::shared_ptr<st_CommonFileDialogItemData> newItemData() override;

    int64_t userId() const { return userId_; }
    int ownerType() const { return ownerType_; }
    int language() const { return language_; }

protected:
    // A language text of the chooser in the notify's language.
    std::wstring text(const std::wstring& key) const;

    int64_t userId_;
    int ownerType_;
    int language_;
};

// ---- what the chooser's notifies share ----
namespace cloudchooser {
// The rule above: the event exists and the status is not 0.
bool serviceUnavailable();
// Appends the children of the parent's cloud folder, each made by and owned by the lister: -5 for
// a parent without data, -2 when the listing fails, else 0. The caller has checked the service.
int listChildren(Vessa::ICommonFileDialogNotify& lister, const Vessa::CommonFileDialogItemPtr& parent,
                 Vessa::CommonFileDialogItemList& items);
// The folder made in the parent's cloud folder after the rights check (0 to go on, else its
// code); see MyFileCommonFileDialogThriftNotify::createFolder.
int createFolder(Vessa::ICommonFileDialogNotify& maker, int language, const Vessa::CommonFileDialogItemPtr& parent,
                 Vessa::CommonFileDialogItemPtr& created,
                 int (*rightsCheck)(const MyFileCommonFileDialogThriftData& parent));
int renameItem(const Vessa::CommonFileDialogItemPtr& item, const std::wstring& newName);
// A root of the owner: a listable folder with an empty path, selected and opened once shown, whose
// data (kind 0) names the owner's folder.
Vessa::CommonFileDialogItemPtr rootItem(Vessa::ICommonFileDialogNotify& owner, const std::wstring& name,
                                        std::shared_ptr<MyFileCommonFileDialogThriftData> data, int64_t fileId,
                                        int64_t ownerId, int ownerType);
}  // namespace cloudchooser
