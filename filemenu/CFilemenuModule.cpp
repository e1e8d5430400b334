/*
 * Connects the shared module code to the one class this library can create and makes the single
 * module object available through zplat::thisModule().
 */
#include "filemenu/CFilemenuModule.h"

#include "filemenu/CContextMenuExt.h"

CFilemenuModule::CFilemenuModule()
    : ComModule(APPID_Filemenu, IDR_FILEMENU, {{CLSID_ContextMenuExt, &CContextMenuExt::create, IDR_CONTEXTMENUEXT}}) {}

CFilemenuModule& CFilemenuModule::instance() {
    static CFilemenuModule module;
    return module;
}

namespace zplat {
ComModule& thisModule() { return CFilemenuModule::instance(); }
}  // namespace zplat
