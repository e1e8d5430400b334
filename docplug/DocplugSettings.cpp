#include "docplug/DocplugSettings.h"

#include "docplug/DocplugThriftClient.h"
#include "filemenu/shared/PluginUtility.h"
#include "platform/dui/Menu.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace VessaDocplug {

namespace {

int languageAtLoad = 0;

}  // namespace

int addinLanguageId = 0;

void determineLoadLanguage() { languageAtLoad = Vessa::LanguageHelper(0).languageId; }

int loadLanguageId() {
    if (languageAtLoad == 0) determineLoadLanguage();
    return languageAtLoad;
}

std::wstring loadCommonText(const std::wstring& key) { return plugin::commonText(addinLanguageId, key); }

std::wstring skinFolderOf(int languageId, bool office) {
    std::wstring folder = plugin::getInstallPath() + (languageId == 2052 ? L"skin\\ch\\" : L"skin\\en\\");
    if (office) folder += L"Office\\";
    return folder;
}

bool isServiceAvailable() {
    return plugin::isPersonalServiceOn() && DocplugThriftClient::getInstance()->getServiceStatus() == 0;
}

void showServiceAbnormal() {
    MessageBoxW(nullptr, loadCommonText(L"msg_service_abnormal").c_str(), L"Vessa", MB_OK | MB_ICONWARNING);
}

}  // namespace VessaDocplug
