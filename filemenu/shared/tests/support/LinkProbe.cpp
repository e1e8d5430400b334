// A shared library made the way a plug-in is, of the plug-ins' shared sources and the shaded row,
// exporting one function of its own: what it needs and what it exports are the plug-ins'.
#include "docplug/CShadeListContainerElement.h"
#include "filemenu/shared/CommonFileDailogThriftClient.h"
#include "filemenu/shared/CommonLoadingFrame.h"
#include "filemenu/shared/LogScope.h"
#include "filemenu/shared/NoticeFrame.h"
#include "filemenu/shared/PluginUtility.h"
#include "filemenu/shared/SimpleNoticeFrame.h"
#include "filemenu/shared/SyncServiceClientWrapper.h"

extern "C" __attribute__((visibility("default"))) int pluginLinkProbe(int what) {
    switch (what) {
        case 0: {
            plugin::LogScope scope;
            return static_cast<int>(SyncServiceClientWrapper::getInstance()->getCurrentUserId());
        }
        case 1:
            return CommonFileDailogThriftClient::getInstance()->getServiceStatus();
        case 2:
            Vessa::NoticeFrame::getInstance(nullptr)->show(0, 1, L"Vessa", L"msg");
            return 0;
        case 3: {
            Vessa::SimpleNoticeFrame strip(nullptr);
            (void)strip;
            return Vessa::CommonLoadingFrame::create(L"", nullptr, [] {}) != nullptr;
        }
        case 4:
            return static_cast<int>(plugin::getInstallPath().size() + plugin::getMenuText(L"x").size());
        default: {
            CShadeListContainerElement* row = new CShadeListContainerElement;
            row->setProgress(50);
            delete row;
            return 0;
        }
    }
}
