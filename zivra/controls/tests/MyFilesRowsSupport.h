#pragma once
// What the My Files row tests share: the rows made from the shipped item skins in a page with a
// list (the program's control factory is not there yet, so the rows' skin classes are made here),
// and file records as the caches hold them.
#include <cstdint>
#include <string>

#include "cloudwire/model/FileItem.h"
#include "platform/dui/Dui.h"
#include "zivra/controls/MyFilesRows.h"
#include "zivra/ui_kit/CRenameRichEditUI.h"

namespace myfilestest {

// The skin classes of the three item skins.
class RowFactory : public DuiLib::IDialogBuilderCallback {
public:
    DuiLib::CControlUI* CreateControl(LPCTSTR cls) override {
        const std::wstring c = cls;
        if (c == L"MyFilesListContainerElement") return new Vessa::MyFilesListContainerElement;
        if (c == L"MyFilesTileLayoutListContainerElement") return new Vessa::MyFilesTileLayoutListContainerElement;
        if (c == L"MyFilesRichEditUI") return new Vessa::CRenameRichEditUI;
        return nullptr;
    }
};

// A page of the My Files kind: a list with the columns of the list rows, the fonts of the
// program's skins.
inline std::wstring pageSkin(int width = 760, int height = 460) {
    return L"<Window size=\"" + std::to_wstring(width) + L"," + std::to_wstring(height) +
           L"\"><Font id=\"10\" name=\"WenQuanYi Micro Hei\" size=\"10\"/>"
           L"<Font id=\"12\" name=\"WenQuanYi Micro Hei\" size=\"12\" default=\"true\"/>"
           L"<Font id=\"14\" name=\"WenQuanYi Micro Hei\" size=\"14\"/>"
           L"<VerticalLayout bkcolor=\"#FFFFFFFF\"><List name=\"files\" vscrollbar=\"true\" "
           L"itemhotbkcolor=\"#FFF2F7FD\" itemselectedbkcolor=\"#FFDCEAFB\" itemlinecolor=\"#FFEEEEEE\">"
           L"<ListHeader height=\"28\" bkcolor=\"#FFFAFAFA\"><ListHeaderItem name=\"h_name\" text=\"Name\"/>"
           L"<ListHeaderItem name=\"h_size\" text=\"Size\" width=\"100\"/>"
           L"<ListHeaderItem name=\"h_time\" text=\"Modified\" width=\"150\"/></ListHeader>"
           L"</List></VerticalLayout></Window>";
}

// A row of the item skin (a file of the language's skin folder), built for the page's manager.
template <typename Row>
Row* buildRow(DuiLib::CPaintManagerUI& manager, const wchar_t* skin) {
    RowFactory factory;
    DuiLib::CDialogBuilder builder;
    return dynamic_cast<Row*>(builder.Create(skin, nullptr, &factory, &manager, nullptr));
}

// A record as the metadata cache gives it.
inline FILE_DIR_INFO record(int64_t id, const std::wstring& name, int32_t type = FILE_TYPE_FILE, int64_t size = 0,
                            int32_t flags = 0, int32_t versions = 1, int32_t status = 0,
                            const std::wstring& extraType = L"") {
    FILE_DIR_INFO info;
    info.id = id;
    info.name = name;
    info.type = type;
    info.size = size;
    info.flags = flags;
    info.versions = versions;
    info.status = status;
    info.extraType = extraType;
    info.modifiedAt = 133570000000000000LL + id * 10000000LL;  // FILETIME, in 2024
    return info;
}

}  // namespace myfilestest
