/*
 * Packs the names into rows from left to right by measured pixel width and cuts the ones that
 * don't fit. addUsers drops the old rows, fills one open row at a time through addUserChip and
 * hands each finished row to the control. It then derives height and scroll bars from the row
 * count. endPending_ carries the scroll to the end over to the next SetPos.
 */
#include "zivra/controls/CUserListControlUI.h"

#include <algorithm>
#include <memory>

#include "platform/text/Text.h"
#include "zivra/controls/TextFit.h"

using namespace DuiLib;

namespace {

constexpr int kRowWidth = 550;
constexpr int kRowHeight = 25;
constexpr int kShownRows = 3;
// Added to the measured text width. addUserChip takes 25 of it off again, so the label of a name
// measured by measureName is 3 px wider than its text.
constexpr int kNameExtra = 28;
constexpr int kLongName = 551;
// Compared after kChipSlack is taken off, so short names share a row up to a width sum of 570.
constexpr int kRowBreak = 560;
constexpr int kChipSlack = 10;
constexpr int kShownWidth = 538;
constexpr int kDeleteSize = 18;
constexpr int kSpacerWidth = 10;
constexpr int kFont = 12;
const wchar_t kDeleteImage[] = L"..\\Image\\ic_popup_share_persondelete.png";

CHorizontalLayoutUI* newRow() {
    auto* row = new CHorizontalLayoutUI;
    row->SetFixedWidth(kRowWidth);
    row->SetFixedHeight(kRowHeight);
    row->SetPadding(RECT{5, 0, 5, 0});
    return row;
}

std::wstring chipText(const std::wstring& name) { return L"{f 12}" + name + L"{/f}"; }

}  // namespace

CUserListControlUI::~CUserListControlUI() = default;

int CUserListControlUI::measureName(const std::wstring& name) {
    return Vessa::measureFontTwelve(GetManager(), name) + kNameExtra;
}

// Fills row with label, delete button and spacer. For width 128 these take 103, 18 and 10 px.
// labelText carries the markup, while the tooltip gets the plain name.
void CUserListControlUI::addUserChip(int n, const std::wstring& name, const std::wstring& labelText, int width,
                                     CHorizontalLayoutUI* row) {
    auto* label = new CLabelUI;
    label->SetPadding(RECT{0, 3, 0, 3});
    label->SetShowHtml(true);
    label->SetText(labelText.c_str());
    label->SetToolTip(Vessa::withoutReturns(name).c_str());
    label->SetFixedWidth(width - 25);
    label->SetAttribute(L"align", L"left");
    label->SetAttribute(L"valign", L"center");
    label->SetFont(kFont);
    label->SetTextColor(0xFF000000);
    row->Add(label);

    auto* remove = new CButtonUI;
    remove->SetPadding(RECT{0, 3, 0, 4});
    remove->SetFixedWidth(kDeleteSize);
    remove->SetFixedHeight(kDeleteSize);
    remove->SetNormalImage(kDeleteImage);
    remove->SetHotImage(kDeleteImage);
    remove->SetPushedImage(kDeleteImage);
    remove->SetName((L"userDelete_" + std::to_wstring(n)).c_str());
    row->Add(remove);

    auto* spacer = new CLabelUI;
    spacer->SetFixedWidth(kSpacerWidth);
    row->Add(spacer);
}

void CUserListControlUI::addUsers(const std::vector<std::string>& names, int* height) {
    RemoveAll();
    // Owns the open row until closeRow releases it. A row still open at the end is destroyed here
    // and never counted.
    std::unique_ptr<CHorizontalLayoutUI> row;
    int running = 0;
    // Hands the current row to the control (the control owns it from then on).
    auto closeRow = [&] { Add(row.release()); };
    for (size_t i = 0; i < names.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        const std::wstring name = zplat::utf8ToWide(names[i]);
        const int w = measureName(name);
        if (!row) {
            row.reset(newRow());
            running = 0;
        }
        if (w < kLongName) {
            running += w;
            // Widths 200, 200 and 180: the second gives 400 and stays, the third gives 580 - 10 =
            // 570 > 560, so it opens a new row with running 180.
            if (running - kChipSlack > kRowBreak) {
                closeRow();
                row.reset(newRow());
                running = w;
            }
            addUserChip(n, name, chipText(name), w, row.get());
            // Without this the last row would be lost with the unique_ptr.
            if (i + 1 == names.size()) closeRow();
            continue;
        }
        Vessa::FittedText fitted = Vessa::fitFontTwelve(GetManager(), name, kShownWidth, kRowWidth, kNameExtra);
        if (fitted.width >= kRowBreak) {
            // A name just short of the row's width would make a chip wider than the row: it is cut
            // like longer ones (at least its last character goes) and stands on a row of its own.
            fitted = Vessa::fitFontTwelve(GetManager(), name, kShownWidth, kShownWidth, kNameExtra);
            if (!fitted.cut) {
                // Only the text before the first line break is kept, less its last character:
                // "abc" becomes "ab...". An empty first line leaves just the dots.
                const size_t end = std::min(name.find(L'\n'), name.size());
                const std::wstring kept = name.substr(0, end > 0 ? end - 1 : 0);
                fitted = Vessa::FittedText{kept + L"...", Vessa::measureFontTwelve(GetManager(), kept) + 12, true};
            }
            // An empty open row is used as it is, since closing it would add a blank row.
            if (row->GetCount() > 0) {
                closeRow();
                row.reset(newRow());
            }
        }
        addUserChip(n, name, chipText(fitted.text), fitted.width, row.get());
        closeRow();
        row.reset(newRow());
        running = 0;
    }

    const int rows = GetCount();
    // Five rows give a height of 75 with the vertical scroll bar on; no names give height 0 and no
    // pending scroll.
    const int shown = std::min(rows, kShownRows);
    SetFixedHeight(kRowHeight * shown);
    if (height != nullptr) *height = kRowHeight * shown;
    SetAttribute(L"vscrollbar", rows > kShownRows ? L"true" : L"false");
    SetAttribute(L"hscrollbar", L"false");
    SetScrollPos(SIZE{0, kRowHeight * rows});
    EndDown();
    endPending_ = rows > 0;
}

void CUserListControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CVerticalLayoutUI::SetPos(rc, bNeedInvalidate);
    if (!endPending_) return;
    // Cleared before EndDown, so a SetPos arriving from within it would return at the check above.
    endPending_ = false;
    EndDown();
}
