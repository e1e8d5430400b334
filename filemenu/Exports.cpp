// The library's five exports (and DllMain), each handed to the module object.
#include "filemenu/CFilemenuModule.h"

// C linkage keeps the names unmangled so that they can be looked up by name, and default
// visibility exports them even from a build that hides symbols.
#define FILEMENU_EXPORT extern "C" __attribute__((visibility("default")))

// The module object is built by the first instance() call, so whichever export runs first, DllMain
// included, finds it constructed.
FILEMENU_EXPORT BOOL DllMain(HMODULE instance, DWORD reason, LPVOID reserved) {
    return CFilemenuModule::instance().DllMain(instance, reason, reserved);
}
FILEMENU_EXPORT HRESULT DllCanUnloadNow() { return CFilemenuModule::instance().DllCanUnloadNow(); }
FILEMENU_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return CFilemenuModule::instance().DllGetClassObject(clsid, riid, ppv);
}
FILEMENU_EXPORT HRESULT DllRegisterServer() { return CFilemenuModule::instance().DllRegisterServer(); }
FILEMENU_EXPORT HRESULT DllUnregisterServer() { return CFilemenuModule::instance().DllUnregisterServer(); }
FILEMENU_EXPORT HRESULT DllInstall(BOOL install, LPCWSTR commandLine) {
    return CFilemenuModule::instance().DllInstall(install, commandLine);
}
