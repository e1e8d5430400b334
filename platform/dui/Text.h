#pragma once
// CTextUI: a label whose text breaks into lines (DT_WORDBREAK) and shows links with "showhtml".
#include "platform/Export.h"
#include "platform/dui/Label.h"

namespace DuiLib {

class ZPLAT_API CTextUI : public CLabelUI {
public:
    CTextUI();
    LPCTSTR GetClass() const override;
    LPVOID GetInterface(LPCTSTR pstrName) override;
};

}  // namespace DuiLib
