/*
 * Shows a tree of items in a skinned window and lets the user pick, rename and create entries. The
 * handle stores settings in a shared window part; opening the window builds the root nodes, and
 * deeper levels are listed through each item's owner when a node is opened. Row and edit events
 * arrive as notifications in Notify, which routes them to the handlers below. A rename is
 * committed when the name edit loses focus, or at the latest when a button confirms the choice.
 * The notify object, the options and the root item have to be set before the window is opened,
 * because the first nodes are built from them.
 */
#include "zivra/ui_kit/CommonFileDialog.h"

#include <algorithm>
#include <cwctype>
#include <map>

#include "platform/dui/Shell.h"
#include "platform/messages/Messages.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/ui_kit/CRenameRichEditUI.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

using namespace DuiLib;

namespace Vessa {

namespace {

// When this timer fires, HandleCustomMessage hides the notice area. The timers of waiting nodes
// start at 100, so their ids stay apart from it.
constexpr UINT_PTR kNoticeTimer = 2;
// The timers of nodes that open themselves once shown: one id each from here on.
constexpr UINT_PTR kFirstExpandTimer = 100;
// In milliseconds, as SetTimer takes it.
constexpr UINT kExpandDelay = 1000;
constexpr int kNoticeType = 4;
constexpr int kExpandButtonWidth = 16;

const wchar_t kItemSkin[] = L"CommonFileDialogTreeViewItem.xml";
const wchar_t kTreeView[] = L"CommonFileDialog_treeView";
const wchar_t kItemName[] = L"CommonFileDialogTreeViewItem_name";
const wchar_t kItemIcon[] = L"CommonFileDialogTreeViewItem_icon";
const wchar_t kItemExpand[] = L"CommonFileDialogTreeViewItem_expand";
const wchar_t kButtonOk[] = L"CommonFileDialog_button_ok";
const wchar_t kButtonCancel[] = L"CommonFileDialog_button_cancel";
const wchar_t kButtonCopy[] = L"CommonFileDialog_button_copy";
const wchar_t kButtonMove[] = L"CommonFileDialog_button_move";
const wchar_t kButtonCreate[] = L"CommonFileDialog_button_create";
const wchar_t kNoticeArea[] = L"mianFrame_NoticeArea";

bool sameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Null for a null control as well as for a control of another class, so callers may pass a
// lookup's result straight in and test only the answer.
CommonFileDialogTreeNode* asPickerNode(CControlUI* control) {
    return dynamic_cast<CommonFileDialogTreeNode*>(control);
}

}  // namespace

// ---- the window part ----

class CommonFileDialog::Impl : public WindowImplBase {
public:
    Impl() = default;
    // The window part owns the notify object, so it must have been made with new and must not be
    // deleted elsewhere.
    ~Impl() override { delete notify_; }

    // ---- what the handle sets ----
    std::wstring skinFolder_;
    // Bit 1 leaves files out of the tree, bit 2 lets several rows be selected and bit 8 shows the
    // cancel button. The default 14 has 2 and 8 set and 1 clear: files are shown and several rows
    // can be chosen.
    int options_ = 14;
    ICommonFileDialogNotify* notify_ = nullptr;
    CTreeViewUI* treeView_ = nullptr;
    CommonFileDialogItemList results_;
    // Decides in show whether the open window holds its own part; showModal clears it.
    bool selfDelete_ = true;
    ResultCallback callback_;
    // What showModal returns: -1 until a choice is confirmed, then 0.
    int modalResult_ = -1;
    HWND parent_ = nullptr;
    CommonFileDialogItemPtr rootItem_;
    std::wstring titleText_, titleTooltip_, okText_, windowClassName_, windowTitle_;
    // Which kind of button confirmed: 0 for copy, 1 for move, and -1 as long as neither was used.
    int choiceResult_ = -1;
    HWND tooltipWindow_ = nullptr;
    TOOLINFOW tool_{};
    // A member and not a local, because tool_ keeps a bare pointer to its characters between
    // messages.
    std::wstring toolText_;
    std::wstring skinFile_;
    // Set by mode 10; onItemClick then keeps the move button hidden whatever the item's owner
    // allows.
    bool copyOnly_ = false;
    // While the modeless window is open it holds its own part.
    std::shared_ptr<Impl> selfHold_;
    // Nodes waiting for their timer to open them, by timer id.
    std::map<UINT_PTR, CControlUI*> pendingExpands_;
    UINT_PTR nextExpandTimer_ = kFirstExpandTimer;

    bool createWindow() {
        return Create(parent_, windowTitle_.c_str(), 0x96C80000, 0x100, 0, 0, 0, 0) != nullptr;
    }

    // Runs after createWindow, once the skin's controls exist. An empty text leaves what the skin
    // says, whereas the cancel button is set either way from option bit 8.
    void applyTexts() {
        if (CControlUI* title = find(L"CommonFileDialog_label_title")) {
            if (!titleText_.empty()) title->SetText(titleText_.c_str());
            if (!titleTooltip_.empty()) title->SetToolTip(titleTooltip_.c_str());
        }
        if (CControlUI* ok = find(kButtonOk))
            if (!okText_.empty()) ok->SetText(okText_.c_str());
        if (CControlUI* cancel = find(kButtonCancel)) cancel->SetVisible((options_ & 8) != 0);
    }

    // Picks the buttons for a modal run. It comes after applyTexts, so the cancel button shown by
    // the modes listed here wins over a clear option bit 8. Another mode changes nothing.
    void applyMode(int mode) {
        auto visible = [this](const wchar_t* name, bool shown) {
            if (CControlUI* c = find(name)) c->SetVisible(shown);
        };
        switch (mode) {
            case 2:
                visible(kButtonCancel, true), visible(kButtonMove, true), visible(kButtonCopy, true);
                visible(kButtonOk, false);
                break;
            case 3: {
                visible(kButtonCancel, true), visible(kButtonMove, false), visible(kButtonCopy, false);
                visible(kButtonOk, true);
                const int limit = getUserConfigValue<int>(L"SETTINGS", L"NoPermNumber", 0);
                // With a count of 0 or less the two limit labels stay as the skin has them.
                if (limit >= 1) {
                    visible(L"CommonFileDialog_label_LimitTitle", true);
                    if (CControlUI* number = find(L"CommonFileDialog_label_LimitNum")) {
                        number->SetText(std::to_wstring(limit).c_str());
                        number->SetVisible(true);
                    }
                }
                break;
            }
            case 4:
                visible(kButtonCancel, true), visible(kButtonMove, false), visible(kButtonCopy, false);
                visible(kButtonOk, false);
                break;
            case 8:
                visible(kButtonCancel, true), visible(kButtonMove, false), visible(kButtonCopy, false);
                visible(kButtonOk, true);
                break;
            case 10:
                visible(kButtonCancel, true), visible(kButtonMove, false), visible(kButtonCopy, true);
                visible(kButtonOk, false);
                copyOnly_ = true;
                break;
            default:
                break;
        }
    }

    CControlUI* find(const wchar_t* name) const { return m_PaintManager.FindControl(name); }

protected:
    CDuiString GetSkinFolder() override { return skinFolder_.c_str(); }
    CDuiString GetSkinFile() override { return skinFile_.c_str(); }
    LPCTSTR GetWindowClassName() const override { return windowClassName_.c_str(); }

public:
    // Called by the dialog builder for class names in the skin. The name is lowered first, so its
    // spelling in the skin may vary in case; null means the class is not one of this dialog's.
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        const std::wstring name = lower(pstrClass ? pstrClass : L"");
        if (name == L"commonfiledialogtreenode") return new CommonFileDialogTreeNode;
        if (name == L"nameedit") return new CNameEditUI;
        if (name == L"myfilesricheditui") return new CRenameRichEditUI;
        return nullptr;
    }

    // Runs while the window is being created, before applyTexts and applyMode. Without a tree in
    // the skin or without a notify object the window opens with no nodes.
    void InitWindow() override {
        treeView_ = static_cast<CTreeViewUI*>(find(kTreeView));
        if (treeView_ == nullptr || notify_ == nullptr) return;
        // A given root item becomes the single root; otherwise the notify object is asked with an
        // empty item, which stands for the top level. A nonzero answer leaves the tree empty.
        if (rootItem_) {
            addNode(rootItem_, nullptr, false);
            return;
        }
        CommonFileDialogItemList roots;
        if (notify_->listRootItems(CommonFileDialogItemPtr(), roots) == 0)
            for (const CommonFileDialogItemPtr& item : roots) addNode(item, nullptr, false);
    }

    // Lets go of what dies with the window. Releasing the self-hold has to stay the last step: it
    // may drop the last reference and destroy this object, after which no member may be touched.
    void OnFinalMessage(HWND hWnd) override {
        WindowImplBase::OnFinalMessage(hWnd);
        treeView_ = nullptr;
        if (tooltipWindow_ && IsWindow(tooltipWindow_)) DestroyWindow(tooltipWindow_);
        tooltipWindow_ = nullptr;
        // The modeless window let go of its part; the handle may still hold it.
        std::shared_ptr<Impl> last = std::move(selfHold_);
    }

    // ---- nodes ----

    // Adds a node for the item: at the end of the roots, at the end of the parent's children, or
    // (new folder) right below the parent. False when the tree refused it.
    bool addNode(const CommonFileDialogItemPtr& item, CommonFileDialogTreeNode* parent, bool newFolder) {
        if (!item || treeView_ == nullptr) return false;
        // A file that is filtered out counts as success, although no node is made for it.
        if ((options_ & 1) && item->isFile == 1) return true;
        CDialogBuilder builder;
        // Passing this object as the callback lets the builder reach CreateControl, which makes
        // the picker node named in the skin. A skin with another root class gives null here, and
        // the item is not added.
        auto* node = asPickerNode(builder.Create(kItemSkin, nullptr, this, &m_PaintManager));
        if (node == nullptr) return false;
        node->setItem(item);
        if (CControlUI* name = m_PaintManager.FindSubControlByName(node, kItemName)) {
            name->SetText(item->name.c_str());
            name->SetToolTip(item->name.c_str());
            name->SetAttribute(L"endellipsis", L"true");
            if (name->GetParent()) name->GetParent()->SetToolTip(item->name.c_str());
        }
        // Renaming and the icon both go through the owner, so an item without one gets a fixed
        // name and keeps the skin's icon.
        node->setRenamable(item->owner != nullptr);
        if (CControlUI* icon = m_PaintManager.FindSubControlByName(node, kItemIcon))
            if (item->owner) icon->SetBkImage(item->owner->getItemIcon(item).c_str());
        node->setSeveralSelectable((options_ & 2) != 0);
        bool added;
        if (parent == nullptr) {
            added = treeView_->Add(node);
        } else if (!newFolder) {
            added = parent->AddChildNode(node);
        } else {
            node->SetParentNode(parent);
            added = treeView_->AddAt(node, -1);
        }
        // The tree takes over a node only when it accepts it; a refused one is still ours and
        // would leak without the delete.
        if (!added) {
            delete node;
            return false;
        }
        if (item->isFile == 1) {
            if (CControlUI* expand = m_PaintManager.FindSubControlByName(node, kItemExpand)) {
                expand->SetVisible(false);
                // Files line up with the folders' names.
                if (CControlUI* row = expand->GetParent()) {
                    RECT inset = row->GetPadding();
                    inset.left += kExpandButtonWidth;
                    row->SetPadding(inset);
                }
            }
        }
        if (item->selectOnShow) {
            node->Select(true);
            // Opened a second after it is shown, by a timer of the window (the window's own loop
            // runs it, so no thread outlives the window).
            const UINT_PTR timer = nextExpandTimer_++;
            // The first waiting node gets id 100, the next 101, and so on. The map leads from the
            // timer message back to the node, which is then opened as if it had been
            // double-clicked.
            pendingExpands_[timer] = node;
            SetTimer(GetHWND(), timer, kExpandDelay, nullptr);
        }
        return true;
    }

    // A node waiting for its timer may have gone with a collapse since: only a node of the tree is
    // used.
    bool inTree(CControlUI* node) const { return treeView_ && node && treeView_->GetItemIndex(node) >= 0; }

    // The children are really removed, not hidden, so the next expand lists them afresh. Clearing
    // the flag belongs to it: expand only appends, and toggle relies on the flag to avoid listing
    // children twice.
    void collapse(CommonFileDialogTreeNode* node) {
        node->RemoveAll();
        node->setExpandedFlag(false);
    }

    // Lists the node's children (on the busy window's worker when asked) and adds them in order.
    void expand(CommonFileDialogTreeNode* node, bool withBusyWindow) {
        const CommonFileDialogItemPtr item = node->item();
        if (!item || item->owner == nullptr) return;
        CommonFileDialogItemList children;
        int answer = -1;
        ICommonFileDialogNotify* owner = item->owner;
        if (withBusyWindow) {
            // The lambda writes to the locals answer and children by reference and both are read
            // right after, so this call must return only when the work has ended. An exception on
            // the way is turned into -1, which adds no children.
            CommonLoadingFrame::create(skinFolder_, GetHWND(), [&] {
                try {
                    answer = owner->listRootItems(item, children);
                } catch (...) {
                    answer = -1;
                }
            });
        } else {
            answer = owner->listRootItems(item, children);
        }
        if (answer == 0)
            for (const CommonFileDialogItemPtr& child : children) addNode(child, node, false);
        // Set even when the listing failed: the node then counts as open but empty, the next
        // toggle closes it and the one after that asks the owner again.
        node->setExpandedFlag(true);
        treeView_->SetItemExpand(true, node);
    }

    // Opens or closes a node by its flag. A double click comes with the busy window, the small
    // expand button without it; only the former goes on to update the create button, because only
    // a double click also concerns the selection.
    void toggle(CommonFileDialogTreeNode* node, bool withBusyWindow) {
        if (node->isExpandedFlag()) {
            collapse(node);
            return;
        }
        expand(node, withBusyWindow);
        if (!withBusyWindow) return;
        CControlUI* create = find(kButtonCreate);
        if (create == nullptr) return;
        // A new folder needs one clear parent, so the button goes away as soon as another row is
        // selected too.
        if ((options_ & 2) && otherSelected(node)) {
            create->SetVisible(false);
        } else if (node->IsSelected() && node->item()->owner) {
            create->SetVisible(node->item()->owner->isItemEnabled(node->item(), OPERATION_CREATE_FOLDER));
        }
    }

    // Tells whether a row other than this node is selected. The node itself need not be: with
    // nothing selected the answer is false.
    bool otherSelected(CControlUI* node) const {
        if (treeView_ == nullptr) return false;
        for (int i : treeView_->GetSelects())
            if (treeView_->GetItemAt(i) != node) return true;
        return false;
    }

    // ---- notifications ----

    void Notify(TNotifyUI& msg) override {
        // The edit's limit messages and the notice's close button are dealt with first and return
        // early, so they never reach the general click handling. Types that match no branch go to
        // the base window.
        const std::wstring type = msg.sType.str();
        const std::wstring sender = msg.pSender ? msg.pSender->GetName().str() : L"";
        if (type == L"richeditcharacterexcced" || type == L"richeditinvalidcharacter") {
            showLimitTip(msg);
            return;
        }
        if (type == L"richeditrestornormal") {
            if (tooltipWindow_)
                SendMessageW(tooltipWindow_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool_));
            return;
        }
        if (!sender.empty() && lower(sender) == L"btn_closenotice") {
            if (CControlUI* area = find(kNoticeArea)) area->SetVisible(false);
            return;
        }
        if (type == DUI_MSGTYPE_CLICK)
            onClick(msg);
        else if (type == DUI_MSGTYPE_ITEMCLICK)
            onItemClick(msg);
        else if (type == DUI_MSGTYPE_ITEMDBCLICK)
            onItemDbClick(msg);
        else if (type == DUI_MSGTYPE_KILLFOCUS)
            onKillFocus(msg);
        else if (type == DUI_MSGTYPE_RETURN)
            onReturn(msg);
        else
            WindowImplBase::Notify(msg);
    }

    void onItemDbClick(TNotifyUI& msg) {
        // The class name sorts out other list rows; the cast then narrows it to this dialog's own
        // nodes.
        if (msg.pSender == nullptr || std::wstring(msg.pSender->GetClass()) != L"TreeNodeUI") return;
        if (auto* node = asPickerNode(msg.pSender)) toggle(node, true);
    }

    // Brings the selection and the buttons in line with the clicked row. With several rows
    // selected only the create button is changed, and the others keep their last state.
    void onItemClick(TNotifyUI& msg) {
        if (msg.pSender == nullptr || std::wstring(msg.pSender->GetClass()) != L"TreeNodeUI") return;
        auto* node = asPickerNode(msg.pSender);
        CControlUI* create = find(kButtonCreate);
        if (node == nullptr || create == nullptr || treeView_ == nullptr) return;
        if (options_ & 2) {
            if (otherSelected(node)) {
                create->SetVisible(false);
                return;
            }
        } else {
            // Single choice: the old selection is cleared before the clicked node is selected, so
            // that exactly this row remains.
            treeView_->SelectItem(-1);
            node->Select(true, false);
        }
        const CommonFileDialogItemPtr& item = node->item();
        if (node->IsSelected() && item && item->owner) {
            ICommonFileDialogNotify* owner = item->owner;
            create->SetVisible(owner->isItemEnabled(item, OPERATION_CREATE_FOLDER));
            if (CControlUI* copy = find(kButtonCopy))
                copy->SetVisible(owner->isItemEnabled(item, OPERATION_COPY));
            if (CControlUI* move = find(kButtonMove))
                move->SetVisible(owner->isItemEnabled(item, OPERATION_MOVE));
            if (CControlUI* ok = find(kButtonOk)) ok->SetVisible(owner->isItemEnabled(item, OPERATION_OK));
        }
        // Comes after the owner's answers above, which may just have shown the move button again.
        if (copyOnly_)
            if (CControlUI* move = find(kButtonMove)) move->SetVisible(false);
    }

    void onClick(TNotifyUI& msg) {
        if (msg.pSender == nullptr || msg.pSender->GetParent() == nullptr) return;
        const std::wstring name = msg.pSender->GetName().str();
        if (name == kButtonCreate) {
            createFolder();
        } else if (name == kItemExpand) {
            // The button sits in the row layout and the row in the node, so the node is two
            // parents up.
            CControlUI* row = msg.pSender->GetParent();
            if (auto* node = asPickerNode(row ? row->GetParent() : nullptr)) toggle(node, false);
        } else if (name == kButtonOk || name == kButtonCopy || name == kButtonMove ||
                   name == L"CommonFileDialog_button_zipcurrentdir" ||
                   name == L"CommonFileDialogunzip_button_cancel") {
            choose(name);
        } else if (name == kButtonCancel || name == L"CommonFileDialog_button_close" ||
                   name == L"CommonFileDialog_button_zipcancle") {
            // Closing this way leaves results_ and the callback alone; a modal caller sees -1.
            modalResult_ = -1;
            Close(static_cast<UINT>(-1));
        }
    }

    // The node of a control of an item's row (its name edit sits two layouts down).
    static CommonFileDialogTreeNode* nodeOfName(CControlUI* edit) {
        // From the edit the way is box, row, node. Each step passes a null on, so an edit placed
        // elsewhere ends in null.
        CControlUI* box = edit ? edit->GetParent() : nullptr;
        CControlUI* row = box ? box->GetParent() : nullptr;
        return asPickerNode(row ? row->GetParent() : nullptr);
    }

    // The name shown for an item: the one last committed by a rename, else the item's own.
    static std::wstring committedName(CommonFileDialogTreeNode* node) {
        const std::wstring* committed = node->committedName();
        // Without a committed name the item is dereferenced, so callers check node->item()
        // beforehand.
        return committed ? *committed : node->item()->name;
    }

    // Commits a rename when the name edit loses focus. The new name is kept on the node while
    // item->name stays as it was; choose carries it over later. After a failure the typed text
    // remains in the edit, so choose tries it once more.
    void onKillFocus(TNotifyUI& msg) {
        if (msg.pSender == nullptr || msg.pSender->GetName() != CDuiString(kItemName)) return;
        CommonFileDialogTreeNode* node = nodeOfName(msg.pSender);
        if (node == nullptr || !node->item()) return;
        const CommonFileDialogItemPtr& item = node->item();
        const std::wstring newName = trimString(msg.pSender->GetText().str());
        // Case is ignored, so turning "Docs" into "docs" counts as no change and the owner is not
        // asked.
        if (sameIgnoringCase(msg.pSender->GetText().str(), committedName(node)) || item->owner == nullptr)
            return;
        if (item->owner->renameItem(item, newName) == 0) {
            msg.pSender->SetText(newName.c_str());
            msg.pSender->SetToolTip(newName.c_str());
            node->setCommittedName(newName);
        } else {
            // A folder just made with the create button has its own message, chosen by the flag
            // that createFolder sets.
            notice(node->isNewFolder() ? L"msg_createdir_rename_failed" : L"msg_rename_failed");
        }
    }

    void onReturn(TNotifyUI& msg) {
        if (msg.pSender == nullptr || msg.pSender->GetName() != CDuiString(kItemName)) return;
        // Moving the focus to the node takes it from the edit, and that loss of focus is what
        // commits the name in onKillFocus.
        if (CommonFileDialogTreeNode* node = nodeOfName(msg.pSender)) node->SetFocus();
    }

    void notice(const wchar_t* key) {
        SimpleNoticeFrame strip(&m_PaintManager);
        strip.showNotice(kNoticeType, key);
    }

    // Makes a folder below the current row and puts its name into editing. The owner creates it
    // first and the node follows, so a refusal leaves the tree without a stray row.
    void createFolder() {
        if (treeView_ == nullptr) return;
        auto* parent = asPickerNode(treeView_->GetItemAt(treeView_->GetCurSel()));
        if (parent == nullptr || !parent->item() || parent->item()->owner == nullptr) return;
        // Opened before the folder is made: a listing taken afterwards could already contain the
        // new folder, and it would then stand in the tree twice.
        if (!parent->isExpandedFlag()) toggle(parent, true);
        CommonFileDialogItemPtr created;
        const int answer = parent->item()->owner->createFolder(parent->item(), created);
        // Lacking permission has its own message. Other failures, and a success that delivers no
        // item, share the general one.
        if (answer == -7) {
            notice(L"msg_no_permissions");
            return;
        }
        if (answer != 0 || !created) {
            notice(L"msg_createdir_failed");
            return;
        }
        if (!addNode(created, parent, true)) return;
        const int parentRow = treeView_->GetItemIndex(parent);
        // The new node is looked up as the row right below the parent, which relies on addNode
        // placing it there for a new folder.
        auto* node = asPickerNode(treeView_->GetItemAt(parentRow + 1));
        if (node == nullptr) return;
        treeView_->SelectItem(parentRow + 1, true);
        node->setNewFolder(true);
        node->Select(true, false);
        node->Invalidate();
        if (CControlUI* name = m_PaintManager.FindSubControlByName(node, kItemName)) {
            // The name edit ignores the mouse outside of editing, so it is switched on here;
            // losing the focus switches it off again. Selecting all lets the first key typed
            // replace the proposed name.
            name->SetMouseEnabled(true);
            name->SetFocus();
            if (auto* edit = dynamic_cast<CRichEditUI*>(name)) edit->SetSelAll();
        }
        // Keep the new row in sight.
        SIZE pos = treeView_->GetScrollPos();
        const SIZE old = pos;
        // The position is worked out from the parent's row, taking all rows to be as high as the
        // parent. For row 20 and a height of 24, y is 480; with the view at 100 that is beyond
        // 410, so the view scrolls to 480. At level 3, x is 48 and a view at 0 stays put.
        const int y = parentRow * parent->GetFixedHeight();
        const int x = parent->GetTreeLevel() * 16;
        if (y < pos.cy || y > pos.cy + 310) pos.cy = y;
        if (x < pos.cx || x > pos.cx + 320) pos.cx = x;
        if (pos.cx != old.cx || pos.cy != old.cy) treeView_->SetScrollPos(pos);
    }

    // Collects the selected items, settles names still being edited, reports and closes. A failed
    // rename does not stop it: the item is returned under its old name. With nothing selected the
    // list is empty, yet the result is still 0.
    void choose(const std::wstring& button) {
        results_.clear();
        if (treeView_ != nullptr) {
            for (int i = 0; i < treeView_->GetCount(); ++i) {
                auto* node = asPickerNode(treeView_->GetItemAt(i));
                if (node == nullptr || !node->IsSelected() || !node->item()) continue;
                const CommonFileDialogItemPtr& item = node->item();
                CControlUI* edit = m_PaintManager.FindSubControlByName(node, kItemName);
                const std::wstring text = edit ? trimString(edit->GetText().str()) : item->name;
                if (edit && !sameIgnoringCase(text, item->name) && item->owner) {
                    // A name committed at the end of the edit is not renamed a second time.
                    const bool committed = node->committedName() && *node->committedName() == text;
                    if (committed || item->owner->renameItem(item, text) == 0) {
                        auto* parent = asPickerNode(node->GetParentNode());
                        item->name = text;
                        // The path is rebuilt from the parent's: "C:\Data" and the name "New" give
                        // "C:\Data\New". A root item has no parent node, so its path stays
                        // unchanged.
                        if (parent && parent->item()) item->path = parent->item()->path + L"\\" + text;
                    } else {
                        edit->SetText(item->name.c_str());
                        edit->SetToolTip(item->name.c_str());
                        notice(L"msg_rename_failed");
                    }
                }
                results_.push_back(item);
            }
        }
        // The callback runs while the window is still open and before choiceResult_ is set, so
        // getResult does not tell the new choice from inside it.
        if (callback_) callback_(results_);
        // The OK button matches neither line and leaves choiceResult_ as it was.
        if (button == kButtonCopy || button == L"CommonFileDialog_button_zipcurrentdir") choiceResult_ = 0;
        if (button == kButtonMove || button == L"CommonFileDialogunzip_button_cancel") choiceResult_ = 1;
        modalResult_ = 0;
        Close(0);
    }

    // ---- the limit tooltip of the name edit ----

    void showLimitTip(TNotifyUI& msg) {
        const bool tooLong = msg.sType == CDuiString(L"richeditcharacterexcced");
        toolText_ = processLanguage().getCommonText(tooLong ? L"common_tooltip_maxchar"
                                                            : L"common_tooltip_character");
        if (!tooLong) {
            auto* edit = dynamic_cast<CRenameRichEditUI*>(msg.pSender);
            toolText_ += L"(" + (edit ? edit->getLimitChars() : std::wstring()) + L")";
        }
        // The edit's area comes packed in pairs, left and right in wParam, top and bottom in
        // lParam. The cast to SHORT keeps the sign: 0xFFF6 is read as -10, not 65526.
        RECT area;
        area.left = static_cast<SHORT>(LOWORD(msg.wParam));
        area.right = static_cast<SHORT>(HIWORD(msg.wParam));
        area.top = static_cast<SHORT>(LOWORD(msg.lParam));
        area.bottom = static_cast<SHORT>(HIWORD(msg.lParam));
        if (tooltipWindow_ == nullptr) {
            dui::registerTooltipClass();
            tooltipWindow_ =
                CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0,
                                0, GetHWND(), nullptr, nullptr, nullptr);
            tool_ = TOOLINFOW{};
            tool_.cbSize = 48;
            tool_.uFlags = 2;
            tool_.hwnd = GetHWND();
            tool_.lpszText = const_cast<LPWSTR>(toolText_.c_str());
            if (tooltipWindow_)
                SendMessageW(tooltipWindow_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool_));
        }
        if (tooltipWindow_ == nullptr) return;
        // Filled in again on each call, since the text's buffer and the area may have changed
        // since the tool was added.
        tool_.cbSize = 48;
        tool_.uFlags = 2;
        tool_.hwnd = GetHWND();
        tool_.rect = area;
        tool_.lpszText = const_cast<LPWSTR>(toolText_.c_str());
        SendMessageW(tooltipWindow_, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool_));
        SendMessageW(tooltipWindow_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool_));
    }

    // ---- window messages ----

    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        // Opens a waiting node once its delay is over. A window timer repeats until killed, and
        // the map entry is erased before the notification because its handler may show the busy
        // window and run for a while.
        if (uMsg == WM_TIMER && pendingExpands_.count(wParam) != 0) {
            bHandled = TRUE;
            KillTimer(GetHWND(), wParam);
            CControlUI* node = pendingExpands_[wParam];
            pendingExpands_.erase(wParam);
            if (inTree(node)) m_PaintManager.SendNotify(node, DUI_MSGTYPE_ITEMDBCLICK);
            return 0;
        }
        if (uMsg == WM_TIMER && wParam == kNoticeTimer) {
            bHandled = TRUE;
            KillTimer(GetHWND(), kNoticeTimer);
            if (CControlUI* area = find(kNoticeArea)) area->SetVisible(false);
            return 0;
        }
        return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }

    // Lets the window be dragged by its plain surfaces. HTCAPTION makes the system move the
    // window; HTCLIENT leaves the press to the controls.
    LRESULT OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) override {
        bHandled = TRUE;
        // Screen coordinates can be negative on a monitor left of or above the primary one, hence
        // the signed casts.
        POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        ScreenToClient(GetHWND(), &pt);
        RECT client;
        GetClientRect(GetHWND(), &client);
        const RECT caption = m_PaintManager.GetCaptionRect();
        // The caption's bottom only turns dragging on or off. Its left and right are insets from
        // the window's edges, and the lower limit is the window's own, so plain background further
        // down drags as well.
        if (caption.bottom <= 0) return HTCLIENT;
        if (pt.x < client.left + caption.left || pt.x >= client.right - caption.right || pt.y < caption.top ||
            pt.y >= client.bottom)
            return HTCLIENT;
        static const wchar_t* const dragClasses[] = {
            L"controlui",        L"textui",      L"labelui",       L"containerui",    L"horizontallayoutui",
            L"verticallayoutui", L"tablayoutui", L"childlayoutui", L"dialoglayoutui", L"cnameeditui"};
        CControlUI* control = m_PaintManager.FindControl(pt);
        if (control == nullptr) return HTCLIENT;
        // The control and all its ancestors must be of a plain class. A button inside a layout
        // fails at the first step, and a label inside a tree row fails further up, so both keep
        // getting their clicks.
        for (CControlUI* at = control; at; at = at->GetParent()) {
            const std::wstring cls = lower(at->GetClass());
            if (std::find_if(std::begin(dragClasses), std::end(dragClasses),
                             [&cls](const wchar_t* c) { return cls == c; }) == std::end(dragClasses))
                return HTCLIENT;
        }
        return HTCAPTION;
    }
};

// ---- the handle ----

CommonFileDialog::CommonFileDialog() : impl_(std::make_shared<Impl>()) {}

// Gives up only the handle's share of the window part. An open modeless window lives on through
// its self-hold.
CommonFileDialog::~CommonFileDialog() = default;

// Only stores the settings; the window itself is made by show or showModal. The notify object is
// not among the arguments and has to be given through setNotify before that.
CommonFileDialog* CommonFileDialog::create(const std::wstring& skinFolder, HWND parent,
                                           const std::wstring& okText, const std::wstring& windowClassName,
                                           const std::wstring& windowTitle, const std::wstring& titleText,
                                           const std::wstring& titleTooltip, const std::wstring& skinFile,
                                           const CommonFileDialogItemPtr& rootItem) {
    auto* dialog = new CommonFileDialog;
    Impl& impl = *dialog->impl_;
    impl.skinFolder_ = skinFolder;
    impl.parent_ = parent;
    impl.okText_ = okText;
    impl.windowClassName_ = windowClassName;
    impl.windowTitle_ = windowTitle;
    impl.titleText_ = titleText;
    impl.titleTooltip_ = titleTooltip;
    impl.skinFile_ = skinFile;
    impl.rootItem_ = rootItem;
    return dialog;
}

// Has an effect only before the window opens, as far as the first nodes and the cancel button are
// concerned: they are set up from these bits at that time.
void CommonFileDialog::setOption(int options) { impl_->options_ = options; }

void CommonFileDialog::setNotify(ICommonFileDialogNotify* notify) {
    // Passing the present object again must do nothing, or it would be deleted and then stored. A
    // different object replaces and deletes the old one, so swap it before the window opens: items
    // may still call through their owner pointer.
    if (impl_->notify_ == notify) return;
    delete impl_->notify_;
    impl_->notify_ = notify;
}

// Returns at once with the window open. If the window cannot be made, the callback is dropped
// without being called.
void CommonFileDialog::show(ResultCallback callback) {
    if (!impl_->createWindow()) return;
    impl_->applyTexts();
    impl_->callback_ = std::move(callback);
    // The part holds itself on purpose, so the handle may go while the window is open;
    // OnFinalMessage breaks the circle.
    if (impl_->selfDelete_) impl_->selfHold_ = impl_;
    impl_->CenterWindow();
    impl_->ShowWindow(true);
}

// Blocks until the window closes. The answer is -5 when no window could be made, -1 when it was
// closed without a choice and 0 after a confirmed one; getResult then tells copy from move.
int CommonFileDialog::showModal(ResultCallback callback, int mode) {
    if (!impl_->createWindow()) return -5;
    impl_->applyTexts();
    impl_->applyMode(mode);
    impl_->callback_ = std::move(callback);
    // No self-hold here: the handle keeps the part alive, so it must outlast this call, and
    // modalResult_ can still be read after the window is gone.
    impl_->selfDelete_ = false;
    impl_->modalResult_ = -1;
    impl_->CenterWindow();
    impl_->ShowModal();
    return impl_->modalResult_;
}

int CommonFileDialog::getResult() { return impl_->choiceResult_; }

// ---- the tree node ----

CommonFileDialogTreeNode::CommonFileDialogTreeNode() {
    // The row draws itself from its skin: the base's own folder button, box and text stay hidden.
    GetFolderButton()->SetVisible(false);
    GetCheckBox()->SetVisible(false);
    GetItemButton()->SetVisible(false);
}

void CommonFileDialogTreeNode::RemoveAll() {
    while (GetCountChild() > 0) RemoveAt(GetChildNode(GetCountChild() - 1));
}

// Turns presses on a row into selection or renaming before the tree sees them. The first press on
// a renamable row only selects it; a further press inside its name starts editing, and one beside
// the name switches the edit's mouse off.
void CommonFileDialogTreeNode::DoEvent(TEventUI& event) {
    const bool ctrlOrShift = (event.wKeyState & (MK_CONTROL | MK_SHIFT)) != 0;
    if (event.Type == UIEVENT_BUTTONDOWN && renamable_) {
        if (IsSelected()) {
            // On a row already selected, a press with Ctrl or Shift is swallowed, so it neither
            // starts a rename nor reaches the tree.
            if (ctrlOrShift) return;
            CControlUI* edit =
                GetManager() ? GetManager()->FindSubControlByClass(this, L"RichEditUI") : nullptr;
            if (edit != nullptr) {
                const RECT r = edit->GetPos();
                const bool inside = event.ptMouse.x >= r.left && event.ptMouse.x < r.right &&
                                    event.ptMouse.y >= r.top && event.ptMouse.y < r.bottom;
                if (inside) {
                    edit->SetMouseEnabled(true);
                    if (!edit->IsFocused()) edit->SetFocus();
                } else {
                    edit->SetMouseEnabled(false);
                }
            }
        } else if (CTreeViewUI* view = GetTreeView()) {
            // Deselects the current row before this one is selected; with no current row the
            // lookup gives null and nothing is undone.
            const int current = view->GetCurSel();
            if (CControlUI* selected = view->GetItemAt(current))
                if (auto* item = static_cast<IListItemUI*>(selected->GetInterface(L"ListItem")))
                    item->Select(false);
            Select(true);
        }
    } else if (event.Type == UIEVENT_DBLCLICK && IsEnabled()) {
        // Handled completely here, so the base does not act on the double click too. The dialog
        // answers the notification by opening or closing the node.
        if (GetManager()) GetManager()->SendNotify(this, DUI_MSGTYPE_ITEMDBCLICK);
        Select(true);
        return;
    } else if (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN && IsEnabled()) {
        Activate();
        SetMouseChildEnabled(false);
        SetFocus();
        if (GetManager()) GetManager()->SendNotify(this, DUI_MSGTYPE_RETURN);
        return;
    }
    if (!severalSelectable_) {
        // A plain press for the tree, whatever keys are held.
        BYTE keys[256];
        if (GetKeyboardState(keys)) {
            keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
            // The keys are cleared in two places because code further on may ask either: the
            // thread's key table, which GetKeyState reads, and the flags in the event. A left
            // press with Ctrl, 9, becomes 1.
            SetKeyboardState(keys);
        }
        event.wKeyState &= static_cast<WORD>(~(MK_CONTROL | MK_SHIFT));
    }
    CTreeNodeUI::DoEvent(event);
}

// ---- the name edit ----

void CNameEditUI::DoEvent(TEventUI& event) {
    // While the edit is not in use, mouse events go to the parent, so a press on the name still
    // reaches the row and can select it.
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (GetParent())
            GetParent()->DoEvent(event);
        else
            CRichEditUI::DoEvent(event);
        return;
    }
    if (event.Type == UIEVENT_SETFOCUS) {
        SetFocusBorderColor(0xFF000000);
        SetBorderSize(1);
    } else if (event.Type == UIEVENT_KILLFOCUS) {
        SetBorderSize(0);
        // Returns the edit to its passive state, so the next press on the name goes to the row
        // again.
        SetMouseEnabled(false);
    }
    CRichEditUI::DoEvent(event);
}

HRESULT CNameEditUI::TxSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plresult) {
    // Plain Enter is taken out of the text and reported instead, which leads through onReturn to
    // the commit. With Ctrl held GetKeyState is negative, and the key goes on to the rich edit.
    if (msg == WM_KEYDOWN && wParam == VK_RETURN && GetKeyState(VK_CONTROL) >= 0) {
        if (GetManager()) GetManager()->SendNotify(this, DUI_MSGTYPE_RETURN);
        if (plresult) *plresult = 0;
        return S_OK;
    }
    return CRichEditUI::TxSendMessage(msg, wParam, lParam, plresult);
}

}  // namespace Vessa
