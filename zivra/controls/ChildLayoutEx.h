#pragma once
// A sub-layout of a window's skin loaded from a skin file of its own (skin class
// "ChildLayoutEx", attribute "xmlfile"), its custom controls made by the control factory the
// layout was created with, so that the sub-layout holds the program's own controls as the
// window around it does. A file that does not build leaves the layout empty.
#include "platform/dui/Dui.h"

namespace Vessa {

class ChildLayoutEx : public DuiLib::CChildLayoutUI {
public:
    // The factory is kept (not owned) for the layout's own skin file.
    explicit ChildLayoutEx(DuiLib::IDialogBuilderCallback* factory);
    ~ChildLayoutEx() override;

    // "xmlfile" (exactly) is kept as the skin file; every attribute goes to the library's layout.
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    // Builds the skin file (when one is set) with the factory and the layout's paint manager: its
    // control becomes the layout's child; with none built the layout is emptied.
    void Init() override;

    const DuiLib::CDuiString& getSkinFile() const { return skinFile_; }

private:
    DuiLib::IDialogBuilderCallback* factory_;
    DuiLib::CDuiString skinFile_;
};

}  // namespace Vessa
