#pragma once
// The module object of the menu extension: the class factory of CContextMenuExt, the lock count
// that keeps the library loaded while a handler lives, and the registration of the handler below
// the classes of files and folders (machine-wide, or the user's own with DllInstall "user").
#include "platform/com/ComModule.h"

// {3747801B-4E00-42F2-BD9E-A289072EBDAC}
constexpr GUID APPID_Filemenu = {0x3747801B, 0x4E00, 0x42F2, {0xBD, 0x9E, 0xA2, 0x89, 0x07, 0x2E, 0xBD, 0xAC}};
// {D75E7189-85D0-46F0-992C-DC1CCB03278E}
constexpr GUID LIBID_FilemenuLib = {0xD75E7189, 0x85D0, 0x46F0, {0x99, 0x2C, 0xDC, 0x1C, 0xCB, 0x03, 0x27, 0x8E}};

// Registry-script resources of the module and of the handler's class.
constexpr UINT IDR_FILEMENU = 101;
constexpr UINT IDR_CONTEXTMENUEXT = 106;

class CFilemenuModule : public zplat::ComModule {
public:
    CFilemenuModule();
    // The one module object of the library.
    static CFilemenuModule& instance();
};
