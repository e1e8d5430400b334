/*
 * Lays out a row of folder buttons from right to left and hands the folders that find no room to a
 * drop-down menu. The full name widths are tried first; if they overflow, the row is emptied and
 * laid out again with shortened names, and the folders from the first misfit onwards go into
 * hiddenItems_. That list ties the later steps together: the menu's rows carry its indexes as ids,
 * and getItem turns such an index back into a folder. The indexes hold until the next
 * setGroupItems, which clears the list.
 */
#include "zivra/controls/CGroupButtonUI.h"

#include <cwchar>

#include "zivra/controls/ClickMenu.h"
#include "zivra/controls/TextFit.h"

using namespace DuiLib;

namespace {

constexpr int kReservedWidth = 35;
constexpr int kDefaultBudget = 400;
// The room a folder takes besides its name: the folder button's left padding of 2 and the arrow's
// width of 14, both set in addItemButton. Change them together.
constexpr int kItemGap = 16;
constexpr int kShownWidth = 238;
constexpr int kMaxWidth = 250;
constexpr int kFont = 12;

const wchar_t kArrowImage[] = L"file='..\\Image\\ic_toolmenu_arrowright.png' dest='2,0,12,10'";
const wchar_t kMenuImage[] = L"file='..\\Image\\ic_toolmenu_menutree.png' dest='0,5,10,15'";
const wchar_t kFolderImage[] = L"file='..\\Image\\icon\\icon_folder.png' dest='15,4,39,28'";
const wchar_t kMenuFile[] = L"groupButtonContextMenu.xml";

CLabelUI* fixedLabel(int height) {
    auto* label = new CLabelUI;
    label->SetFixedHeight(height);
    return label;
}

}  // namespace

CGroupButtonUI::~CGroupButtonUI() = default;

void CGroupButtonUI::setGroupItems(const std::wstring& prefix, const std::vector<GroupButtonItem>& items) {
    RemoveAll();
    hiddenItems_.clear();
    // A control that has no width yet is laid out for 400 px. A width of 235 gives a budget of
    // 200; names of 80 and 90 px need 16 + 80 + 16 + 90 = 202, so the first pass fails. A width of
    // 1 to 34 gives a negative budget, and the row ends up as the menu button alone.
    const int budget = GetWidth() == 0 ? kDefaultBudget : GetWidth() - kReservedWidth;

    int total = 0;
    bool fits = true;
    for (const GroupButtonItem& item : items) {
        const int width = Vessa::measureFontTwelve(GetManager(), item.name);
        total += kItemGap + width;
        if (total > budget) {
            fits = false;
            break;
        }
        addItemButton(prefix, item.name, item.id, width);
    }
    if (fits) return;

    // The first pass may have added buttons, and addItemButton takes an empty row as the sign of
    // the current folder, so the row must be cleared before starting over.
    RemoveAll();
    total = 0;
    bool overflow = false;
    for (const GroupButtonItem& item : items) {
        if (!overflow) {
            const int width = Vessa::fitFontTwelve(GetManager(), item.name, kShownWidth, kMaxWidth, 0).width;
            total += kItemGap + width;
            if (total < budget) {
                addItemButton(prefix, item.name, item.id, width);
                continue;
            }
            // Once one folder overflows, the later ones are hidden too, even if they are short, so
            // the hidden part is an unbroken run to the end of the list.
            addMenuButton(prefix);
            overflow = true;
        }
        hiddenItems_.push_back(item);
    }
}

void CGroupButtonUI::addItemButton(const std::wstring& prefix, const std::wstring& name, int64_t id, int width) {
    const std::wstring number = std::to_wstring(id);
    auto* folder = new CButtonUI;
    folder->SetPadding(RECT{2, 6, 0, 5});
    folder->SetShowHtml(false);
    folder->SetText(name.c_str());
    folder->SetToolTip(Vessa::withoutReturns(name).c_str());
    folder->SetFixedWidth(width);
    folder->SetAttribute(L"multiline", L"false");
    folder->SetAttribute(L"align", L"left");
    folder->SetAttribute(L"endellipsis", L"true");
    folder->SetAttribute(L"valign", L"center");
    folder->SetFont(kFont);
    folder->SetTextColor(0xFF4E83FD);
    folder->SetAttribute(L"hottextcolor", L"#FF077BFF");
    folder->SetAttribute(L"pushedtextcolor", L"#FF077BFF");
    folder->SetAttribute(L"disabledtextcolor", L"#FF999999");
    folder->SetName((prefix + L"_groupMain_" + number).c_str());

    auto* arrow = new CButtonUI;
    arrow->SetPadding(RECT{0, 12, 0, 0});
    arrow->SetFixedWidth(14);
    arrow->SetFixedHeight(10);
    arrow->SetName((prefix + L"_groupSub_" + number).c_str());

    if (GetCount() == 0) {
        // The current folder: white on the toolbar and not a way anywhere.
        folder->SetTextColor(0xFFFFFFFF);
        folder->SetEnabled(false);
        arrow->SetEnabled(false);
    } else {
        arrow->SetNormalImage(kArrowImage);
        arrow->SetHotImage(kArrowImage);
        arrow->SetPushedImage(kArrowImage);
    }
    // Both go in at the front, arrow first, so the folder ends up left of its arrow and the pair
    // left of those added before: C, then its parent B, gives B, arrow, C, arrow.
    AddAt(arrow, 0);
    AddAt(folder, 0);
}

void CGroupButtonUI::addMenuButton(const std::wstring& prefix) {
    auto* menu = new CButtonUI;
    menu->SetNormalImage(kMenuImage);
    menu->SetHotImage(kMenuImage);
    menu->SetPushedImage(kMenuImage);
    menu->SetPadding(RECT{0, 5, 0, 6});
    menu->SetName((prefix + L"_groupMenu").c_str());
    menu->SetFixedWidth(12);
    menu->SetFixedHeight(15);
    AddAt(menu, 0);
}

void CGroupButtonUI::showGroupMenu(const std::wstring& /*prefix*/, TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (sender == nullptr) return;
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        sender->SetContextMenuXmlFile(kMenuFile);
        Vessa::openClickMenu(msg);
        return;
    }
    if (msg.sType != DUI_MSGTYPE_MENUADDED || msg.wParam == 0) return;
    CContainerUI* menu = reinterpret_cast<CMenuWnd*>(msg.wParam)->GetMenuUI();
    if (menu == nullptr) return;
    menu->Add(fixedLabel(20));
    for (size_t n = 0; n < hiddenItems_.size(); ++n) {
        auto* row = new CMenuElementUI;
        row->SetFixedHeight(32);
        // The id is the position in hiddenItems_, as getItem expects it; 16 characters hold any
        // int with its sign and the ending zero.
        wchar_t id[16];
        std::swprintf(id, sizeof(id) / sizeof(id[0]), L"%d", static_cast<int>(n));
        row->SetAttribute(L"id", id);
        row->SetPadding(RECT{1, 0, 1, 0});
        row->SetBkImage(kFolderImage);
        auto* name = new CLabelUI;
        name->SetText(hiddenItems_[n].name.c_str());
        name->SetToolTip(hiddenItems_[n].name.c_str());
        name->SetTextColor(0xFF000000);
        name->SetFont(kFont);
        name->SetTextPadding(RECT{44, 0, 15, 0});
        name->SetAttribute(L"endellipsis", L"true");
        row->Add(name);
        menu->Add(row);
    }
    menu->Add(fixedLabel(10));
}

GroupButtonItem CGroupButtonUI::getItem(int index) const {
    if (index < 0 || index >= static_cast<int>(hiddenItems_.size())) return GroupButtonItem{-1, std::wstring()};
    return hiddenItems_[static_cast<size_t>(index)];
}
