#pragma once
// Small controls of the program's skins:
//   - LeftOption: the option of the left navigation column, with a background colour and a
//     block at its right edge per state (normal, hot, selected), an icon image per state and
//     the selected state's own font.
//   - SearchTxt: an edit showing a grey placeholder ("search" until its owner sets another)
//     while it holds no text; GetText then answers the empty text. Its parent layout's input
//     frame follows the box's state.
//   - TextEx: a text whose links show the hand anywhere over it; it ignores context menus.
//   - UserPhoto: the user's photo ("bkimage", a file) under a frame image ("fixedimage"), both
//     scaled into the control; nothing without both.
#include <string>

#include "platform/dui/Dui.h"

class CLeftOptionUI : public DuiLib::COptionUI {
public:
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintBkColor(HDC hDC) override;
    void PaintBkImage(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;
    void PaintBorder(HDC hDC) override;

    int blockWidth() const { return blockWidth_; }
    int selectedFont() const { return selectedFont_; }

private:
    int blockWidth_ = 0;
    int selectedFont_ = -1;
    DWORD hotTextColor_ = 0;
    DWORD bkColor_ = 0;
    DWORD hotBkColor_ = 0;
    DWORD selectedBkColor_ = 0;
    DWORD normalBlockColor_ = 0;
    DWORD hotBlockColor_ = 0;
    DWORD selectedBlockColor_ = 0;
    DuiLib::CDuiString normalIconImage_;
    DuiLib::CDuiString hotIconImage_;
    DuiLib::CDuiString selectedIconImage_;
};

namespace Vessa {

// The input frame of a search box's parent: normal, and hot or focused.
extern const wchar_t* const kSearchFrameNormal;
extern const wchar_t* const kSearchFrameActive;

class CSearchTxtUI : public DuiLib::CEditUI {
public:
    CSearchTxtUI();
    DuiLib::CDuiString GetText() const override;
    void DoEvent(DuiLib::TEventUI& event) override;
    // Shows the text in black, or the placeholder in grey for an empty one; then "textchanged".
    void setSearchText(const std::wstring& text);
    // Shows the placeholder again (after the owner changed it while it shows).
    void resetSearchText();

    std::wstring placeholder = L"search";
    bool showingPlaceholder = true;
    bool placeholderEnabled = true;

private:
    void showPlaceholder();
    void setParentImage(const wchar_t* image);
};

class CTextExUI : public DuiLib::CTextUI {
public:
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void DoEvent(DuiLib::TEventUI& event) override;
};

class CUserPhotoUI : public DuiLib::CControlUI {
public:
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintBkImage(HDC hDC) override;

    const std::wstring& fixedImage() const { return fixedImage_; }
    const std::wstring& photoPath() const { return photoPath_; }

private:
    std::wstring fixedImage_;
    std::wstring photoPath_;
};

}  // namespace Vessa
