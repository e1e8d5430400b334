/*
 * Runs the window in which the user picks the folders to back up and, for a new task, the cloud
 * folder they go to. InitWindow loads the engine's chosen and excluded paths, prelist caches the
 * listings that lead to them, and loadChildren starts the tree. Nodes are then filled when opened,
 * from cache_ for posted double clicks and from disk otherwise. selected_ and excluded_ keep the
 * stored task, while the check boxes hold the user's current choice. onFinishClick turns the boxes
 * into two path sets and hands these to the engine with schedule and cloud name.
 */
#include "zivra/pages/backup/FullBackUpTreeDialog.h"

#include <algorithm>
#include <cwctype>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/session/PathMgr.h"
#include "common/session/SysConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/registry/Registry.h"
#include "platform/win/Handle.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/TreeNodes.h"
#include "zivra/pages/backup/FullBackUpErrorDialog.h"
#include "zivra/pages/backup/FullBackUpMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

// This has to match the definition beside the panel in name, namespace and parameters, or the link
// fails.
std::wstring backupRootName(const std::wstring& deviceName, int languageId);

namespace {

const char kModule[] = "FullBackUpTre";
const wchar_t kPolicyKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const wchar_t kPolicyKey32[] =
    L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const wchar_t kUncheckedImage[] =
    L"file='..\\image\\ic_popup_checkbox_unselect.png' source='0,0,16,16' dest='7,7,23,23'";

std::wstring T(const wchar_t* key) { return processLanguage().getCommonText(key); }

std::wstring lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// The node three levels above a row's control (box, its holder, the row's layout, the node).
BackupTreeNode* nodeOf(DuiLib::CControlUI* control) {
    for (DuiLib::CControlUI* at = control; at != nullptr; at = at->GetParent()) {
        if (auto* node = dynamic_cast<BackupTreeNode*>(at)) return node;
    }
    return nullptr;
}

DuiLib::CCheckBoxUI* checkOf(BackupTreeNode* node) {
    return dynamic_cast<DuiLib::CCheckBoxUI*>(node->FindSubControl(L"fullBackup_treeItem_check"));
}

DuiLib::CCheckBoxUI* expandOf(BackupTreeNode* node) {
    return dynamic_cast<DuiLib::CCheckBoxUI*>(node->FindSubControl(L"fullBackup_treeItem_expand"));
}

bool isChecked(BackupTreeNode* node) {
    DuiLib::CCheckBoxUI* box = checkOf(node);
    return box != nullptr && box->GetCheck();
}

// The NoDrives policy value of one key; false when it cannot be read.
bool readDriveMask(const wchar_t* key, DWORD& mask, LONG& error) {
    HKEY opened = nullptr;
    error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened);
    if (error != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    error = RegQueryValueExW(opened, L"NoDrives", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(opened);
    // mask is written only on full success, so a failed first key does not disturb the second
    // attempt. A value of another type is refused with error still at 0.
    if (error != ERROR_SUCCESS || type != REG_DWORD) return false;
    mask = value;
    return true;
}

// isFile and expandable stay 0 because listChildren refuses items where either is set.
BackupTreeItemInfo makeItem(const std::wstring& name, const std::wstring& path, int kind) {
    BackupTreeItemInfo info;
    info.item->name = name;
    info.item->path = path;
    info.item->isFile = 0;
    info.item->expandable = 0;
    info.item->kind = kind;
    return info;
}

}  // namespace

// Mode 0 sets up a new task over two pages, with the finish button on the second; mode 1 opens on
// the tree page with the finish button already there.
FullBackUpTreeDialog::FullBackUpTreeDialog(UserContext* userContext, HWND parent, int mode)
    : userContext_(userContext), parent_(parent), mode_(mode) {}

FullBackUpTreeDialog::~FullBackUpTreeDialog() = default;

DuiLib::CDuiString FullBackUpTreeDialog::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }

DuiLib::CControlUI* FullBackUpTreeDialog::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

LRESULT FullBackUpTreeDialog::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    return backupDialogHitTest(GetHWND(), m_PaintManager, lParam);
}

LRESULT FullBackUpTreeDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == kDeferredDbClick) {
        // A node taken out of the tree since the post is no longer there to be opened.
        auto* node = reinterpret_cast<BackupTreeNode*>(wParam);
        // The 1 in wParam marks a posted double click: onItemDbClick then fills the node from
        // cache_ instead of reading the disk.
        if (tree_ != nullptr && tree_->GetItemIndex(node) >= 0)
            m_PaintManager.SendNotify(node, DUI_MSGTYPE_ITEMDBCLICK, 1, 0);
        return 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// ---- listing ----

bool FullBackUpTreeDialog::isSelectable(const std::wstring& path) {
    // A path the stored task already backs up stays selectable even when the rules would bar it,
    // so the user can still take it out. Without rules everything is selectable.
    if (selected_.count(path) != 0) return true;
    SysConfigureMgr* rules = userContext_ != nullptr ? userContext_->getSysConfigureMgr() : nullptr;
    return rules == nullptr || !rules->isBackupDisablePath(path);
}

// Answers 0, -2 when a Windows call fails, or -5 for an item of a kind it does not list. What was
// found is appended to children, which keeps its earlier entries.
int FullBackUpTreeDialog::listChildren(const BackupTreeItemInfo& parent,
                                       std::list<BackupTreeItemInfo>& children) {
    // Items of the other pickers carry flags of their own and are never listed here.
    if (parent.item->isFile != 0 || parent.item->expandable != 0) return -5;
    std::list<BackupTreeItemInfo> found;
    int result = 0;
    const int kind = parent.item->kind;
    if (kind == BACKUP_KIND_COMPUTER) {
        result = listMyComputer(found);
    } else if (kind == BACKUP_KIND_FOLDER) {
        result = listFolder(parent.item->path, found);
    } else {
        static const int kFolders[] = {CSIDL_DESKTOP, CSIDL_PERSONAL, 13, 14, 39};
        // The table is indexed by the kind itself, so its order must follow the constants, and
        // this range test has to come before the lookup.
        if (kind < BACKUP_KIND_DESKTOP || kind > BACKUP_KIND_PICTURES) return -5;
        std::vector<wchar_t> folder(MAX_PATH + 1, L'\0');
        if (!SHGetSpecialFolderPathW(nullptr, folder.data(), kFolders[kind], FALSE)) return -2;
        if (kind == BACKUP_KIND_DESKTOP)
            found.push_back(
                makeItem(LanguageHelper(languageId_).getCommonText(L"common_file_dialog_my_computer_name"),
                         L"", BACKUP_KIND_COMPUTER));
        result = listFolder(folder.data(), found);
    }
    // Whatever was opened, its children are turned into plain folders, apart from the computer
    // entry, so opening them later goes by path through listFolder.
    for (BackupTreeItemInfo& child : found) {
        child.item->isFile = 0;
        child.item->expandable = 0;
        if (child.item->kind != BACKUP_KIND_COMPUTER) child.item->kind = BACKUP_KIND_FOLDER;
    }
    children.splice(children.end(), found);
    return result;
}

// Lists the drives that are readable, formatted as NTFS and not hidden by policy. Each gets a name
// such as "Data (D:)" and the path "D:", without a trailing backslash because listFolder adds its
// own.
int FullBackUpTreeDialog::listMyComputer(std::list<BackupTreeItemInfo>& children) {
    if (GetLogicalDrives() == 0) return -2;
    // The call says how much room the roots need; every drive up to Z: is offered.
    const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
    if (needed == 0) return -2;
    std::vector<wchar_t> roots(needed + 1, L'\0');
    const DWORD written = GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
    // More characters than the buffer holds means the list of drives grew between the two calls;
    // that is treated as a failure.
    if (written == 0 || written > roots.size()) return -2;
    DWORD mask = 0;
    LONG error = 0;
    if (!readDriveMask(kPolicyKey, mask, error) && !readDriveMask(kPolicyKey32, mask, error)) {
        CLogAssist::WriteLog("Vessa::FullBackUpTreeDialog::listMyComputer", __LINE__, kModule,
                             loglevel::kError, static_cast<int>(error),
                             "get drives information from regist failed.");
        mask = 0;
    }
    const std::wstring defaultDisk =
        LanguageHelper(languageId_).getCommonText(L"common_file_dialog_default_disk_name");
    // The roots stand one after another, each ended by a zero character, and an empty string ends
    // the list; the step is therefore the length plus one.
    for (const wchar_t* root = roots.data(); *root != L'\0'; root += wcslen(root) + 1) {
        wchar_t label[MAX_PATH + 1] = {};
        wchar_t fileSystem[MAX_PATH + 1] = {};
        DWORD serial = 0, maxName = 0, flags = 0;
        // Fails for a drive that has no medium or cannot be read, and such a drive is left out.
        if (!GetVolumeInformationW(root, label, MAX_PATH, &serial, &maxName, &flags, fileSystem, MAX_PATH))
            continue;
        if (lower(fileSystem) != L"ntfs") continue;
        const wchar_t letter = static_cast<wchar_t>(std::towupper(root[0]));
        // Bit 0 of the policy stands for A:, so D: is bit 3 and a mask of 8 hides it. The letter
        // test comes first to keep the shift between 0 and 25.
        if (letter < L'A' || letter > L'Z' || (mask & (1u << (letter - L'A'))) != 0) continue;
        const std::wstring drive(root, 2);
        const std::wstring name =
            (label[0] != L'\0' ? std::wstring(label) : defaultDisk) + L" (" + drive + L")";
        children.push_back(makeItem(name, drive, BACKUP_KIND_FOLDER));
    }
    return 0;
}

// Lists only the direct subfolders, and leaves children untouched with -2 when the folder cannot
// be opened. Folders barred by attribute are dropped here, while those barred by path are still
// listed and shown greyed by addTreeNode.
int FullBackUpTreeDialog::listFolder(const std::wstring& path, std::list<BackupTreeItemInfo>& children) {
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return -2;
    SysConfigureMgr* rules = userContext_ != nullptr ? userContext_->getSysConfigureMgr() : nullptr;
    std::list<BackupTreeItemInfo> found;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
        if (rules != nullptr && rules->isBackupDisableAttr(entry.dwFileAttributes)) continue;
        found.push_back(makeItem(name, path + L"\\" + name, BACKUP_KIND_FOLDER));
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    // The file system's order is its own; the tree shows names in a stable order.
    found.sort([](const BackupTreeItemInfo& a, const BackupTreeItemInfo& b) {
        return lower(a.item->name) < lower(b.item->name);
    });
    children.splice(children.end(), found);
    return 0;
}

// ---- the tree ----

BackupTreeNode* FullBackUpTreeDialog::addTreeNode(const BackupTreeItemInfo& info, BackupTreeNode* parent,
                                                  bool hideCheck, bool parentChecked, bool fromCache) {
    DuiLib::CDialogBuilder builder;
    auto* node = dynamic_cast<BackupTreeNode*>(builder.Create(
        L"FullBackupTreeItem.xml", L"", DialogBuilderCallbackImpl::getInstance(), &m_PaintManager));
    if (node == nullptr) return nullptr;
    node->itemInfo = info;
    const std::wstring& path = info.item->path;
    const int level = info.state;
    // A barred folder keeps its row but gets a disabled, unchecked box, grey text and a disabled
    // folder button.
    const bool allowed = isSelectable(path);
    if (DuiLib::CCheckBoxUI* box = checkOf(node)) {
        box->SetEnabled(allowed);
        box->SetVisible(!hideCheck);
        bool checked = false;
        if (allowed) {
            // Both sets describe the stored task, not the user's clicks since. Say D: is stored as
            // selected and D:\x as excluded: under the checked D: the folder x comes up unchecked
            // and its selectable neighbours checked.
            const bool isExcluded = excluded_.count(path) != 0;
            const bool isSelected = selected_.count(path) != 0;
            if (!fromCache && level == 1 && !selected_.empty()) {
                // An existing task keeps its drives: a drive it does not back up comes up
                // unchecked, or finishing without a change would add the whole drive.
                checked = isSelected;
            } else if (!fromCache) {
                checked = parentChecked && !isExcluded;
            } else if (level == 1) {
                checked = isSelected;
            } else {
                // From the cache, a folder under an unchecked parent can still be checked when the
                // task names it, for example D:\a\b while D:\a is not backed up.
                checked = parentChecked ? !isExcluded : isSelected;
            }
        }
        box->SetCheck(checked, false);
    }
    if (auto* name = dynamic_cast<DuiLib::CLabelUI*>(node->FindSubControl(L"fullBackup_treeItem_name"))) {
        name->SetTextColor(allowed ? 0xFF333333 : 0xFFBBBBBB);
        name->SetText(info.item->name.c_str());
        name->SetToolTip(info.item->name.c_str());
        if (DuiLib::CControlUI* holder = name->GetParent()) holder->SetToolTip(info.item->name.c_str());
    }
    if (DuiLib::CControlUI* icon = node->FindSubControl(L"fullBackup_treeItem_icon")) {
        const wchar_t* picture = level == 0   ? L"..\\image\\ic_backup_pc.png"
                                 : level == 1 ? L"..\\image\\ic_backup_localdisk.png"
                                 : allowed    ? L"..\\image\\icon_folder.png"
                                              : L"..\\image\\icon_folder_gray.png";
        icon->SetBkImage(picture);
    }
    if (DuiLib::CCheckBoxUI* expand = expandOf(node)) {
        expand->SetCheck(false, false);
        expand->SetEnabled(allowed);
    }
    const bool added = parent != nullptr ? parent->AddChildNode(node) : tree_ != nullptr && tree_->Add(node);
    // Until it is added the node belongs to this method, so a refused one is deleted here;
    // afterwards the tree owns it.
    if (!added) {
        delete node;
        return nullptr;
    }
    if (tree_ != nullptr) tree_->SelectItem(tree_->GetItemIndex(node), false, false);
    // The new node opens by itself when its children were listed in advance: its double click is
    // posted to this window, which sends it once the node is in place.
    PostMessageW(GetHWND(), kDeferredDbClick, reinterpret_cast<WPARAM>(node), 0);
    return node;
}

// Keeps the node's own flag, its folder button and the tree's folding in step; onItemDbClick reads
// the flag to decide which way to go.
void FullBackUpTreeDialog::setExpanded(BackupTreeNode* node, bool expanded) {
    node->expanded = expanded;
    if (DuiLib::CCheckBoxUI* expand = expandOf(node)) expand->SetCheck(expanded, false);
    node->Expand(expanded);
}

// Reads the node's folder from disk and adds one node per child; a null node means the tree is
// empty and gets its computer root.
void FullBackUpTreeDialog::loadChildren(BackupTreeNode* node, bool parentChecked) {
    if (node == nullptr) {
        UserInfoMgr* user = userContext_ != nullptr ? userContext_->getUserInfoMgr() : nullptr;
        const std::wstring device = user != nullptr ? user->getDeviceName() : std::wstring();
        BackupTreeItemInfo root = makeItem(device, L"", BACKUP_KIND_COMPUTER);
        root.state = 0;
        // Fixed here, before a page can use it: showCloudPage, onCreateSelect and onFinishClick
        // all build on this name.
        defaultRootName_ = backupRootName(device, processLanguage().languageId);
        addTreeNode(root, nullptr, true, true, false);
        root_ = tree_ != nullptr && tree_->GetCount() > 0 ? dynamic_cast<BackupTreeNode*>(tree_->GetItemAt(0))
                                                          : nullptr;
        return;
    }
    std::list<BackupTreeItemInfo> children;
    listChildren(node->itemInfo, children);
    // Remembers that the folder was listed, so onExpandClick does not read an empty one again each
    // time it is opened.
    node->itemInfo.flag = true;
    for (BackupTreeItemInfo& child : children) {
        // state is the depth, 0 for the computer and 1 for a drive, and localPath is the parent's
        // path. Together they are what loadCachedChildren matches on.
        child.state = node->itemInfo.state + 1;
        child.localPath = node->itemInfo.item->path;
        addTreeNode(child, node, false, parentChecked, false);
    }
}

// Adds the cached entries that lie one level below the node and carry its path as parent. Each new
// node posts a double click of its own, so the tree unfolds step by step as far as the cache
// reaches.
void FullBackUpTreeDialog::loadCachedChildren(BackupTreeNode* node, bool parentChecked) {
    int added = 0;
    for (const BackupTreeItemInfo& cached : cache_) {
        if (cached.state == node->itemInfo.state + 1 && cached.localPath == node->itemInfo.item->path) {
            if (addTreeNode(cached, node, false, parentChecked, true) != nullptr) ++added;
        }
    }
    // Nothing was cached for this node: it is folded again, and as long as flag is unset a later
    // click on its folder button reads the disk.
    if (added == 0 && isSelectable(node->itemInfo.item->path)) {
        setExpanded(node, false);
        if (tree_ != nullptr) {
            tree_->UnSelectItem(tree_->GetItemIndex(node));
            tree_->SelectItem(0, false, false);
        }
    }
}

// Lists in advance the folders above each stored path that still exists, so that the tree can open
// down to the places where the task differs from its surroundings.
void FullBackUpTreeDialog::prelist() {
    std::set<std::wstring> reveal;
    auto addAncestors = [&reveal](const std::wstring& path) {
        // Collects the parents, not the path itself: D:\a\b yields D:\a and D:. The walk ends at a
        // drive, recognised by its two characters, and the set makes sure a shared parent is
        // listed once.
        for (std::wstring at = getParentPath(path); !at.empty() && isPathExist(at); at = getParentPath(at)) {
            reveal.insert(at);
            if (at.size() <= 2) break;
        }
    };
    for (const std::wstring& path : excluded_) {
        if (isPathExist(path) && isSelectable(path)) addAncestors(path);
    }
    for (const std::wstring& path : selected_) {
        if (isPathExist(path)) addAncestors(path);
    }
    for (const std::wstring& folder : reveal) {
        std::vector<std::wstring> parts;
        splitString(folder, parts, L"\\");
        // The depth of the folder's children: D: is one part, giving 2, and D:\a\b is three parts,
        // giving 4. It must equal the state loadChildren would assign, or the cached entry finds
        // no parent.
        const int depth = parts.empty() || parts.front().empty() ? 1 : static_cast<int>(parts.size()) + 1;
        std::list<BackupTreeItemInfo> children;
        listFolder(folder, children);
        for (BackupTreeItemInfo& child : children) {
            child.state = depth;
            child.localPath = folder;
            cache_.push_back(child);
        }
    }
}

// ---- opening ----

void FullBackUpTreeDialog::InitWindow() {
    languageId_ = getUserConfigValue<int>(L"SETTINGS", L"Language", -1);
    closeButton_ = m_PaintManager.FindControl(L"fullBackUpTree_close_btn");
    cancelButton_ = m_PaintManager.FindControl(L"fullBackUpTree_cancel");
    finishButton_ = m_PaintManager.FindControl(L"fullBackUpTree_finish");
    tree_ = dynamic_cast<DuiLib::CTreeViewUI*>(m_PaintManager.FindControl(L"fullBackUpTree_localTreeView"));
    intro_ = m_PaintManager.FindControl(L"fullBackUpTree_intro");
    firstPage_ = m_PaintManager.FindControl(L"fullBackUpTree_firstPage");
    secondPage_ = m_PaintManager.FindControl(L"fullBackUpTree_secondPage");
    selectArea_ = m_PaintManager.FindControl(L"fullBackUpTree_selectArea");
    createOption_ = dynamic_cast<DuiLib::COptionUI*>(m_PaintManager.FindControl(L"fullBackUpTree_create"));
    existOption_ = dynamic_cast<DuiLib::COptionUI*>(m_PaintManager.FindControl(L"fullBackUpTree_exist"));
    remotePath_ = m_PaintManager.FindControl(L"fullBackUpTree_remotePath");
    remotePathList_ =
        dynamic_cast<DuiLib::CListUI*>(m_PaintManager.FindControl(L"fullBackUpTree_remotePathList"));
    previousButton_ = m_PaintManager.FindControl(L"fullBackUpTree_previous");
    nextButton_ = m_PaintManager.FindControl(L"fullBackUpTree_next");
    for (DuiLib::CControlUI* control :
         {closeButton_, cancelButton_, finishButton_, static_cast<DuiLib::CControlUI*>(tree_), intro_,
          firstPage_, secondPage_, selectArea_, static_cast<DuiLib::CControlUI*>(createOption_),
          static_cast<DuiLib::CControlUI*>(existOption_), remotePath_,
          static_cast<DuiLib::CControlUI*>(remotePathList_), previousButton_, nextButton_}) {
        // With any control missing controlsFound_ stays false and Notify ignores every message, so
        // the methods it calls can use these pointers without testing them.
        if (control == nullptr) return;
    }
    controlsFound_ = true;
    if (mode_ == 0) {
        nextButton_->SetVisible(true);
        // A new task must have something checked first; onCheckClick enables the button.
        nextButton_->SetEnabled(false);
        finishButton_->SetVisible(false);
        finishButton_->SetText(T(L"fullbackup_dialog_settask_finish").c_str());
    } else {
        nextButton_->SetVisible(false);
        finishButton_->SetVisible(true);
        finishButton_->SetText(T(L"fullbackup_dialog_settask_ok").c_str());
    }
    // The stored paths must be in place before prelist walks them and before addTreeNode sets
    // check boxes by them.
    if (FullsaveMgr* backup = userContext_ != nullptr ? FullsaveMgr::getInstance(userContext_) : nullptr)
        backup->getPathInfo(selected_, excluded_);
    prelist();
    loadChildren(nullptr, true);
}

// ---- notifications ----

void FullBackUpTreeDialog::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.pSender == nullptr || !controlsFound_) return;
    DuiLib::CControlUI* sender = msg.pSender;
    const DuiLib::CDuiString name = sender->GetName();
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        if (sender == closeButton_ || sender == cancelButton_) {
            Close(1);
        } else if (sender == finishButton_) {
            onFinishClick();
        } else if (sender == previousButton_) {
            showLocalPage();
        } else if (sender == nextButton_) {
            showCloudPage();
        } else if (sender == createOption_) {
            onCreateSelect();
        } else if (sender == existOption_) {
            onExistSelect();
        } else if (name == L"fullBackup_treeItem_expand") {
            onExpandClick(sender);
        } else if (name == L"fullBackup_treeItem_check") {
            onCheckClick(sender);
        }
    } else if (msg.sType == DUI_MSGTYPE_ITEMDBCLICK && name == L"fullBackup_treeItem_listItem") {
        onItemDbClick(dynamic_cast<BackupTreeNode*>(sender), msg.wParam);
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && name == L"fullBackup_ItemInfo") {
        onExistingFolderSelected(sender);
    }
}

void FullBackUpTreeDialog::onItemDbClick(BackupTreeNode* node, WPARAM wParam) {
    if (node == nullptr || !isSelectable(node->itemInfo.item->path)) return;
    // A double click turns the node's folder button over first.
    if (node->expanded) {
        setExpanded(node, false);
        return;
    }
    setExpanded(node, true);
    // Children already in the tree are just shown again, with the boxes as the user left them.
    if (node->GetCountChild() > 0) return;
    // The computer node counts as checked whatever its hidden box says.
    const bool parentChecked = node == root_ ? true : isChecked(node);
    if (wParam == 1) {
        loadCachedChildren(node, parentChecked);
    } else {
        loadChildren(node, parentChecked);
    }
}

void FullBackUpTreeDialog::onExpandClick(DuiLib::CControlUI* sender) {
    auto* box = dynamic_cast<DuiLib::CCheckBoxUI*>(sender);
    BackupTreeNode* node = nodeOf(sender);
    if (box == nullptr || node == nullptr || !isSelectable(node->itemInfo.item->path)) return;
    if (tree_ != nullptr) tree_->SelectItem(tree_->GetItemIndex(node), false, false);
    // The box turns over after this click: unchecked now means the node opens.
    const bool opening = !box->GetCheck();
    // setExpanded is not used here: it would set the box as well, and the box's own turn after the
    // click would then undo it.
    node->expanded = opening;
    node->Expand(opening);
    if (!opening || node->itemInfo.flag || node->GetCountChild() > 0) return;
    loadChildren(node, node == root_ ? true : isChecked(node));
}

// Hands a click on a folder down to all nodes loaded beneath it, except that barred folders stay
// unchecked. Folders not yet loaded go by their parent's state when it is opened.
void FullBackUpTreeDialog::setChildrenCheck(BackupTreeNode* node, bool checked) {
    for (int i = 0; i < node->GetCountChild(); ++i) {
        auto* child = dynamic_cast<BackupTreeNode*>(node->GetChildNode(i));
        if (child == nullptr) continue;
        if (DuiLib::CCheckBoxUI* box = checkOf(child))
            box->SetCheck(checked && isSelectable(child->itemInfo.item->path), false);
        setChildrenCheck(child, checked);
    }
}

// The clicked box has not turned over yet, so its coming state is passed in and used in place of
// the one it shows. The computer node has no path and is skipped.
bool FullBackUpTreeDialog::anyPathChecked(BackupTreeNode* clicked, bool clickedState) {
    for (int i = 0; tree_ != nullptr && i < tree_->GetCount(); ++i) {
        auto* node = dynamic_cast<BackupTreeNode*>(tree_->GetItemAt(i));
        if (node == nullptr || node->itemInfo.item->path.empty()) continue;
        if (node == clicked ? clickedState : isChecked(node)) return true;
    }
    return false;
}

void FullBackUpTreeDialog::onCheckClick(DuiLib::CControlUI* sender) {
    auto* box = dynamic_cast<DuiLib::CCheckBoxUI*>(sender);
    BackupTreeNode* node = nodeOf(sender);
    if (box == nullptr || node == nullptr) return;
    if (!isSelectable(node->itemInfo.item->path)) {
        // Checked now, so that the box's own turn leaves it unchecked.
        box->SetCheck(true, false);
        return;
    }
    const bool newState = !box->GetCheck();
    if (node->GetCountChild() > 0) {
        if (!newState) box->SetAttribute(L"normalimage", kUncheckedImage);
        setChildrenCheck(node, newState);
    }
    if (mode_ == 0) nextButton_->SetEnabled(anyPathChecked(node, newState));
}

// ---- pages ----

void FullBackUpTreeDialog::showLocalPage() {
    firstPage_->SetVisible(true);
    secondPage_->SetVisible(false);
    previousButton_->SetVisible(false);
    nextButton_->SetVisible(true);
    finishButton_->SetVisible(false);
    intro_->SetText(T(L"fullbackup_dialog_settask_select_local").c_str());
}

void FullBackUpTreeDialog::showCloudPage() {
    // Rebuilt from the cloud at each visit. An empty set later tells onFinishClick that there was
    // nothing to choose from and that the default name applies.
    existingNames_.clear();
    firstPage_->SetVisible(false);
    secondPage_->SetVisible(true);
    previousButton_->SetVisible(true);
    nextButton_->SetVisible(false);
    finishButton_->SetVisible(true);
    intro_->SetText(T(L"fullbackup_dialog_settask_select_cloudy").c_str());
    if (userContext_ != nullptr) {
        Path top = userContext_->getPathMgr()->makePath();
        top.id = 0;
        std::list<FILE_DIR_INFO> entries;
        // A failed listing leaves the set empty and so ends up in the same place as a cloud
        // without such folders: the default path is shown and no choice is offered.
        if (ProxyMgr* proxy = ProxyMgr::getInstance(userContext_);
            proxy != nullptr && proxy->listFolder(userContext_, top, entries) == 0) {
            for (const FILE_DIR_INFO& entry : entries) {
                if (lower(entry.extraType) == L"computer") existingNames_.insert(entry.name);
            }
        }
    }
    const std::wstring defaultText = T(L"myFile_base_name") + L"\\" + defaultRootName_;
    if (existingNames_.empty()) {
        selectArea_->SetVisible(false);
        remotePathList_->SetVisible(false);
        remotePath_->SetVisible(true);
        remotePath_->SetText(defaultText.c_str());
        remotePath_->SetToolTip(defaultText.c_str());
        return;
    }
    selectArea_->SetVisible(true);
    // The default name is still free, so creating it is preselected; the list of existing folders
    // stays one click away.
    if (existingNames_.count(defaultRootName_) == 0) {
        remotePath_->SetVisible(true);
        remotePath_->SetText(defaultText.c_str());
        remotePath_->SetToolTip(defaultText.c_str());
        remotePathList_->SetVisible(false);
        createOption_->Selected(true, false);
        return;
    }
    remotePath_->SetVisible(false);
    remotePathList_->SetVisible(true);
    existOption_->Selected(true, false);
    // Has to come before the list is filled: the row with the default name enables the button
    // again, and the reverse order would leave it disabled.
    finishButton_->SetEnabled(false);
    fillExistingFolders();
}

void FullBackUpTreeDialog::fillExistingFolders() {
    remotePathList_->RemoveAll();
    selectedRow_ = -1;
    for (const std::wstring& name : existingNames_)
        addExistingFolderItem(T(L"myFile_base_name") + L"\\" + name, name == defaultRootName_);
}

void FullBackUpTreeDialog::onCreateSelect() {
    finishButton_->SetEnabled(true);
    std::wstring name = defaultRootName_;
    // Numbers the name until it is free, starting from the text before the first "(". With "Backup
    // PC" and "Backup PC(1)" taken, the loop tries (1), then (2), and stops there.
    const std::wstring stem = defaultRootName_.substr(0, defaultRootName_.find(L'('));
    for (int n = 1; existingNames_.count(name) != 0; ++n) name = stem + L"(" + std::to_wstring(n) + L")";
    const std::wstring text = T(L"myFile_base_name") + L"\\" + name;
    remotePath_->SetVisible(true);
    remotePath_->SetText(text.c_str());
    remotePath_->SetToolTip(text.c_str());
    remotePathList_->SetVisible(false);
    createOption_->Selected(true, false);
}

void FullBackUpTreeDialog::onExistSelect() {
    remotePath_->SetVisible(false);
    remotePathList_->SetVisible(true);
    existOption_->Selected(true, false);
    // No row may be chosen yet. Filling the list enables the button only if a folder has the
    // default name; otherwise the user has to pick one.
    finishButton_->SetEnabled(false);
    fillExistingFolders();
}

void FullBackUpTreeDialog::addExistingFolderItem(const std::wstring& text, bool isDefault) {
    DuiLib::CDialogBuilder builder;
    DuiLib::CControlUI* row = builder.Create(L"FullBackupListItem.xml", L"",
                                             DialogBuilderCallbackImpl::getInstance(), &m_PaintManager);
    auto* element = dynamic_cast<DuiLib::CContainerUI*>(row);
    if (element == nullptr) {
        // Covers both a failed build and a row of the wrong class; deleting a null row does
        // nothing.
        delete row;
        return;
    }
    auto* info = dynamic_cast<DuiLib::COptionUI*>(element->FindSubControl(L"fullBackup_ItemInfo"));
    if (info != nullptr) {
        info->SetText(text.c_str());
        info->SetToolTip(text.c_str());
        if (isDefault) info->Selected(true, false);
    }
    if (DuiLib::CControlUI* sign = element->FindSubControl(L"fullBackup_itemType"))
        sign->SetVisible(isDefault);
    if (!remotePathList_->Add(row)) {
        delete row;
        return;
    }
    if (isDefault) {
        // The index exists only once the row is in the list, so the default row is selected after
        // Add and not before.
        const int index = remotePathList_->GetItemIndex(row);
        remotePathList_->SelectItem(index, false, false);
        finishButton_->SetEnabled(true);
        selectedRow_ = index;
    }
}

void FullBackUpTreeDialog::onExistingFolderSelected(DuiLib::CControlUI* sender) {
    auto* option = dynamic_cast<DuiLib::COptionUI*>(sender);
    // A change to unselected is ignored; only the option gaining the selection counts.
    if (option != nullptr && !option->IsSelected()) return;
    for (int i = 0; i < remotePathList_->GetCount(); ++i) {
        auto* row = dynamic_cast<DuiLib::CContainerUI*>(remotePathList_->GetItemAt(i));
        if (row != nullptr && row->FindSubControl(L"fullBackup_ItemInfo") == sender) {
            selectedRow_ = i;
            finishButton_->SetEnabled(true);
            return;
        }
    }
}

// ---- finish ----

void FullBackUpTreeDialog::onFinishClick() {
    // Below the drives only differences from the parent are recorded. With D: checked, D:\a
    // unchecked and D:\a\b checked, selected holds D: and D:\a\b and excluded holds D:\a; an
    // unchecked D:\a\c adds nothing, as its parent is already out.
    std::set<std::wstring> selected;
    std::set<std::wstring> excluded;
    for (int i = 0; tree_ != nullptr && i < tree_->GetCount(); ++i) {
        auto* node = dynamic_cast<BackupTreeNode*>(tree_->GetItemAt(i));
        auto* parent = node != nullptr ? dynamic_cast<BackupTreeNode*>(node->GetParentNode()) : nullptr;
        if (parent == nullptr || checkOf(node) == nullptr) continue;
        const std::wstring& path = node->itemInfo.item->path;
        const bool checked = isChecked(node);
        if (parent->itemInfo.item->path.empty()) {
            if (checked) selected.insert(path);
        } else if (!checked && isChecked(parent)) {
            excluded.insert(path);
        } else if (checked && !isChecked(parent)) {
            selected.insert(path);
        }
    }
    // When the cloud page was not visited, as when an existing task is changed, existingNames_ is
    // empty and the default name is sent.
    std::wstring cloudName = defaultRootName_;
    if (!existingNames_.empty()) {
        std::wstring text;
        if (createOption_->IsSelected()) {
            text = remotePath_->GetText().GetData();
        } else if (existOption_->IsSelected()) {
            auto* row = dynamic_cast<DuiLib::CContainerUI*>(selectedRow_ >= 0 &&
                                                                    selectedRow_ < remotePathList_->GetCount()
                                                                ? remotePathList_->GetItemAt(selectedRow_)
                                                                : nullptr);
            DuiLib::CControlUI* info = row != nullptr ? row->FindSubControl(L"fullBackup_ItemInfo") : nullptr;
            if (info == nullptr) return;
            text = info->GetText().GetData();
        }
        // The text carries the base folder in front, so "Base\PC1" is cut down to "PC1".
        const size_t slash = text.rfind(L'\\');
        cloudName = slash == std::wstring::npos ? text : text.substr(slash + 1);
    }
    // Type 0 is a continuous backup with an empty schedule. With AutoBackup set it is type 1 and
    // the time as text without padding, so 9:05 becomes "_9:5".
    int type = 0;
    std::wstring schedule;
    if (getUserConfigValue<bool>(L"SETTINGS", L"AutoBackup", false)) {
        type = 1;
        schedule =
            L"_" + std::to_wstring(getUserConfigValue<int>(L"SETTINGS", L"ModifiedBackupTimeHour", 0)) +
            L":" + std::to_wstring(getUserConfigValue<int>(L"SETTINGS", L"ModifiedBackupTimeMinute", 0));
    }
    FullsaveMgr* backup = userContext_ != nullptr ? FullsaveMgr::getInstance(userContext_) : nullptr;
    const int result = backup != nullptr
                           ? backup->setBackupTask(std::list<std::wstring>(selected.begin(), selected.end()),
                                                   std::list<std::wstring>(excluded.begin(), excluded.end()),
                                                   type, schedule, cloudName)
                           : -1;
    // When the panel already exists these arguments are ignored, so the error strip or the refresh
    // lands in the main window and not in this one, which closes either way.
    FullBackUpMgr* panel = FullBackUpMgr::getInstance(userContext_, &m_PaintManager);
    if (result != 0) {
        panel->showBackupError(result);
    } else {
        panel->initPage();
    }
    Close(1);
}

}  // namespace Vessa
