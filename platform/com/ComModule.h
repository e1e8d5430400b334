#pragma once
// The module base of an in-process server (a plug-in): its lock count, its object map (the
// classes it serves, each with the registration script of its own), its class factories and the
// bodies of its exports DllMain, DllCanUnloadNow, DllGetClassObject, DllRegisterServer,
// DllUnregisterServer and DllInstall.
//
// A plug-in defines one module object and exports thin functions that call it. Every live object
// of the module holds one lock (zplat::ModuleLock), and so does a factory asked to LockServer;
// DllCanUnloadNow answers S_OK only when none is held.
//
// Registration runs the module's own script (REGISTRY resource, replacements MODULE = the
// module's path and APPID), then each class's script, then registers the embedded type library
// (TYPELIB resource 1) when there is one; it stops at the first failure. Unregistration runs the
// same in reverse. DllInstall with the command line "user" (any letter case) registers below
// HKCU\Software\Classes instead of the machine's classes; a failed install is undone by
// unregistering before the failure is returned.
#include <atomic>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/com/Com.h"
#include "platform/com/Registrar.h"
#include "platform/loader/Loader.h"

namespace zplat {

struct ComClassEntry {
    CLSID clsid;
    // Makes an object (outer non-null: aggregation asked; refuse with CLASS_E_NOAGGREGATION when
    // the class does not aggregate).
    HRESULT (*create)(IUnknown* outer, REFIID riid, void** ppv);
    UINT registryScript;  // REGISTRY resource id of the class, 0 for none
};

class ZPLAT_API ComModule {
public:
    // moduleScript: REGISTRY resource id of the module's own script (0 for none).
    ComModule(const GUID& appId, UINT moduleScript, std::vector<ComClassEntry> classes);
    virtual ~ComModule();
    ComModule(const ComModule&) = delete;
    ComModule& operator=(const ComModule&) = delete;

    // ---- lock count ----
    virtual LONG Lock();
    virtual LONG Unlock();
    virtual LONG GetLockCount();
    // The replacements every script of the module gets (APPID, MODULE); a module adds its own.
    virtual HRESULT AddCommonRGSReplacements(Registrar& registrar);

    // ---- the exports ----
    // Keeps the module's handle on attach; FALSE when initialise() refuses.
    BOOL DllMain(HMODULE module, DWORD reason, LPVOID reserved);
    HRESULT DllCanUnloadNow();
    HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
    HRESULT DllRegisterServer();
    HRESULT DllUnregisterServer();
    HRESULT DllInstall(BOOL install, LPCWSTR commandLine);

    // ---- state ----
    // The module's own handle (from DllMain, else found by an address inside the module).
    HMODULE module() const;
    std::wstring modulePath() const;
    bool perUser() const { return perUser_; }
    void setPerUser(bool on) { perUser_ = on; }

protected:
    // Start-up work of the module at attach; false fails the load.
    virtual bool initialise() { return true; }

private:
    HRESULT runScript(UINT id, bool doRegister);

    GUID appId_;
    UINT moduleScript_;
    std::vector<ComClassEntry> classes_;
    std::atomic<LONG> locks_{0};
    HMODULE module_ = nullptr;
    bool perUser_ = false;
};

// The module object of the plug-in this code is compiled into (defined by the plug-in).
ComModule& thisModule();

// Holds one lock on the module for its life: a member of every object the module hands out.
class ModuleLock {
public:
    ModuleLock() { thisModule().Lock(); }
    ~ModuleLock() { thisModule().Unlock(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};

// The text of a module's resource of that type, as its scripts and XML are kept (see scriptText);
// empty when it has none.
ZPLAT_API std::wstring moduleResourceText(HMODULE module, UINT id, LPCWSTR type);

}  // namespace zplat
