/*
 * Hands a drop to the row-drag helper and, if the helper takes it, notifies the page.
 */
#include "zivra/controls/DropAreaUI.h"

#include <cwchar>

namespace Vessa {

LPVOID CDropAreaUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && std::wcscmp(pstrName, L"DropArea") == 0) return this;
    return DuiLib::CVerticalLayoutUI::GetInterface(pstrName);
}

HRESULT CDropAreaUI::OnDrop(IDataObject* pDataObj, DWORD, POINTL, DWORD*) {
    // The drop comes first, so the notification's receiver can read the new paths.
    if (drag_.drop(pDataObj) && GetManager() != nullptr) GetManager()->SendNotify(this, L"itemDragFile");
    return S_OK;
}

}  // namespace Vessa
