/*
 * Serves COM classes from a plug-in and writes or removes their registration. DllGetClassObject
 * looks a class id up in the object map and wraps the matching entry in a ClassFactory, whose
 * CreateInstance calls the entry's create function. The registration calls meet in runScript,
 * which loads a script resource, fills a new Registrar with the replacements and runs it with the
 * perUser_ choice, so that flag has to be set beforehand. The lock count decides the answer of
 * DllCanUnloadNow.
 */
#include "platform/com/ComModule.h"

#include <cwctype>

#include "platform/com/TypeLibrary.h"
#include "platform/loader/Resources.h"
#include "platform/process/Process.h"

namespace {

// The class object of one class of the module: makes its objects and locks the module on
// LockServer. It holds no lock of its own, so that a host keeping a factory does not keep the
// module loaded.
class ClassFactory : public IClassFactory {
public:
    ClassFactory(zplat::ComModule& module, const zplat::ComClassEntry& entry) : module_(module), entry_(entry) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // An aggregating object hands out IUnknown only to its outer object.
        if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        return entry_.create(outer, riid, ppv);
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock)
            module_.Lock();
        else
            module_.Unlock();
        return S_OK;
    }

private:
    zplat::ComModule& module_;
    zplat::ComClassEntry entry_;
    std::atomic<ULONG> refs_{1};
};

// The whole command line must match: "USER" counts, while "user" followed by a space, or a null
// pointer, does not.
bool isUserCommand(LPCWSTR commandLine) {
    if (commandLine == nullptr) return false;
    std::wstring text = commandLine;
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text == L"user";
}

}  // namespace

namespace zplat {

ComModule::ComModule(const GUID& appId, UINT moduleScript, std::vector<ComClassEntry> classes)
    : appId_(appId), moduleScript_(moduleScript), classes_(std::move(classes)) {}

ComModule::~ComModule() = default;

LONG ComModule::Lock() { return ++locks_; }
LONG ComModule::Unlock() { return --locks_; }
LONG ComModule::GetLockCount() { return locks_.load(); }

HRESULT ComModule::AddCommonRGSReplacements(Registrar& registrar) {
    registrar.addReplacement(L"APPID", guidText(appId_));
    registrar.addReplacement(L"MODULE", modulePath());
    return S_OK;
}

BOOL ComModule::DllMain(HMODULE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Stored before initialise() runs, so that an override can already use module() and
        // modulePath().
        module_ = module;
        return initialise() ? TRUE : FALSE;
    }
    return TRUE;
}

HRESULT ComModule::DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }

HRESULT ComModule::DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    for (const ComClassEntry& entry : classes_) {
        if (entry.clsid != clsid) continue;
        auto* factory = new ClassFactory(*this, entry);
        const HRESULT hr = factory->QueryInterface(riid, ppv);
        // Drops the reference the factory was created with. After a successful QueryInterface the
        // count has gone 1, 2, 1 and the caller owns what is left; after a refused interface it
        // goes from 1 to 0 and the factory deletes itself.
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComModule::runScript(UINT id, bool doRegister) {
    if (id == 0) return S_OK;
    const std::wstring script = moduleResourceText(module(), id, L"REGISTRY");
    if (script.empty()) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    Registrar registrar;
    registrar.setPerUser(perUser_);
    const HRESULT hr = AddCommonRGSReplacements(registrar);
    if (FAILED(hr)) return hr;
    return doRegister ? registrar.registerScript(script) : registrar.unregisterScript(script);
}

HRESULT ComModule::DllRegisterServer() {
    HRESULT hr = runScript(moduleScript_, true);
    for (size_t i = 0; SUCCEEDED(hr) && i < classes_.size(); ++i) hr = runScript(classes_[i].registryScript, true);
    if (FAILED(hr)) return hr;
    TypeLibrary library;
    // A module without type library 1 still registers: a failed load leaves hr at its success
    // value, and only the result of registerTypeLibrary replaces it.
    if (SUCCEEDED(loadModuleTypeLibrary(module(), 1, &library))) hr = registerTypeLibrary(library, modulePath(), perUser_);
    return hr;
}

// The class scripts run first, in list order, then the type library is removed, and the module's
// own script comes last. A failure ends the run and leaves the later steps undone.
HRESULT ComModule::DllUnregisterServer() {
    HRESULT hr = S_OK;
    for (size_t i = 0; SUCCEEDED(hr) && i < classes_.size(); ++i) hr = runScript(classes_[i].registryScript, false);
    if (FAILED(hr)) return hr;
    TypeLibrary library;
    if (SUCCEEDED(loadModuleTypeLibrary(module(), 1, &library))) hr = unregisterTypeLibrary(library, perUser_);
    if (FAILED(hr)) return hr;
    return runScript(moduleScript_, false);
}

HRESULT ComModule::DllInstall(BOOL install, LPCWSTR commandLine) {
    if (isUserCommand(commandLine)) perUser_ = true;
    if (!install) return DllUnregisterServer();
    const HRESULT hr = DllRegisterServer();
    // The undo works with the same perUser_ value as the install. Its own result is dropped, so
    // that the caller sees why the registration failed.
    if (FAILED(hr)) DllUnregisterServer();
    return hr;
}

HMODULE ComModule::module() const {
    if (module_ != nullptr) return module_;
    HMODULE found = nullptr;
    // The module object's own address identifies the module, which works when the object is a
    // static one inside the plug-in's image. The lookup adds no reference to the module, so there
    // is none to give back.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(this), &found);
    return found;
}

std::wstring ComModule::modulePath() const {
    wchar_t path[4096];
    const DWORD n = GetModuleFileNameW(module(), path, 4096);
    // GetModuleFileNameW returns the buffer size when it had to cut the path, so 4096 counts as
    // failure and 4095 characters is the longest path accepted.
    return n > 0 && n < 4096 ? std::wstring(path, n) : std::wstring();
}

std::wstring moduleResourceText(HMODULE module, UINT id, LPCWSTR type) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return std::wstring();
    HGLOBAL data = LoadResource(module, found);
    const void* bytes = data != nullptr ? LockResource(data) : nullptr;
    return bytes != nullptr ? scriptText(bytes, SizeofResource(module, found)) : std::wstring();
}

}  // namespace zplat
