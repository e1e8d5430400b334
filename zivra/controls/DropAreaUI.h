#pragma once
// An area of a page that takes files dragged in from outside (skin class "DropArea", a vertical
// layout): the drop's paths are kept and "itemDragFile" is sent from the area, as the lists do, so
// that an empty folder's page takes drops too. It takes drops only while "droptarget" is set.
#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "zivra/controls/ListRowDrag.h"

namespace Vessa {

class CDropAreaUI : public DuiLib::CVerticalLayoutUI {
public:
    CDropAreaUI() = default;
    ~CDropAreaUI() override = default;

    LPVOID GetInterface(LPCTSTR pstrName) override;
    HRESULT OnDrop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
    // The paths of the last drop, in drop order.
    std::vector<std::wstring> getDropFiles() const { return drag_.droppedFiles(); }

private:
    ListRowDrag drag_;
};

}  // namespace Vessa
