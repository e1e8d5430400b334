// The module of the mail add-in: its one class, its registration scripts and type library among
// its resources, and the five exports.
#include "mailplug/CMailplugImpl.h"
#include "platform/com/ComModule.h"

#define MAILPLUG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class CMailplugModule : public zplat::ComModule {
public:
    CMailplugModule() : ComModule(APPID_Mailplug, 101, {{CLSID_MailplugImpl, &CMailplugImpl::create, 102}}) {}
};

CMailplugModule& module() {
    static CMailplugModule instance;
    return instance;
}

}  // namespace

namespace zplat {
ComModule& thisModule() { return module(); }
}  // namespace zplat

MAILPLUG_EXPORT BOOL DllMain(HMODULE instance, DWORD reason, LPVOID reserved) {
    return module().DllMain(instance, reason, reserved);
}
MAILPLUG_EXPORT HRESULT DllCanUnloadNow() { return module().DllCanUnloadNow(); }
MAILPLUG_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return module().DllGetClassObject(clsid, riid, ppv);
}
MAILPLUG_EXPORT HRESULT DllRegisterServer() { return module().DllRegisterServer(); }
MAILPLUG_EXPORT HRESULT DllUnregisterServer() { return module().DllUnregisterServer(); }
MAILPLUG_EXPORT HRESULT DllInstall(BOOL install, LPCWSTR commandLine) {
    return module().DllInstall(install, commandLine);
}
