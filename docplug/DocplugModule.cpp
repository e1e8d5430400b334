// The module of the office add-in: its one class, its registration scripts and type library among
// its resources, and the five exports.
#include "docplug/CDocplugImpl.h"
#include "docplug/DocplugSettings.h"
#include "docplug/DocplugThriftClient.h"
#include "platform/com/ComModule.h"

#define DOCPLUG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class CDocplugModule : public zplat::ComModule {
public:
    CDocplugModule() : ComModule(APPID_Docplug, 101, {{CLSID_DocplugImpl, &CDocplugImpl::create, 106}}) {}
};

CDocplugModule& module() {
    // Built on the first call and shared by thisModule() and the exports, so they all work on the
    // same module state.
    static CDocplugModule instance;
    return instance;
}

}  // namespace

namespace zplat {
ComModule& thisModule() { return module(); }
}  // namespace zplat

DOCPLUG_EXPORT BOOL DllMain(HMODULE instance, DWORD reason, LPVOID reserved) {
    const BOOL loaded = module().DllMain(instance, reason, reserved);
    // Runs only once the base module has accepted the attach. From then on loadLanguageId()
    // answers with the value stored here, unless it is 0.
    if (reason == DLL_PROCESS_ATTACH && loaded) VessaDocplug::determineLoadLanguage();
    // Deletes the shared client. Pointers from an earlier getInstance() are invalid afterwards,
    // and another getInstance() would build a new client.
    if (reason == DLL_PROCESS_DETACH) DocplugThriftClient::releaseInstance();
    return loaded;
}
DOCPLUG_EXPORT HRESULT DllCanUnloadNow() { return module().DllCanUnloadNow(); }
DOCPLUG_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return module().DllGetClassObject(clsid, riid, ppv);
}
DOCPLUG_EXPORT HRESULT DllRegisterServer() { return module().DllRegisterServer(); }
DOCPLUG_EXPORT HRESULT DllUnregisterServer() { return module().DllUnregisterServer(); }
DOCPLUG_EXPORT HRESULT DllInstall(BOOL install, LPCWSTR commandLine) {
    return module().DllInstall(install, commandLine);
}
